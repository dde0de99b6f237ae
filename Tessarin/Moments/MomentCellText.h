#pragma once

#include "Tessarin/Design/WrappedLines.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>

class QTextLayout;

namespace tessarin {

struct MomentCommentItem;
struct MomentItem;

// The fonts and the texts of a post cell that layout and painting must agree on.
namespace MomentCellText {

QFont nameFont();
QFont bodyFont();
QFont captionFont();
QFont calloutFont();
QFont smallFont();

// How post texts, comments and cards wrap: at most `maximum` lines without their outer spaces,
// the last holding the rest elided.
inline LineWrapping wrapping(int maximum)
{
    return {.maxLines = maximum, .trimLines = true};
}

// The post's text as it is laid out and drawn: a peer's text of any length is cut first.
QString body(const MomentItem& item);
// The author's name as it is drawn, cut like the text.
QString authorName(const MomentItem& item);
// The likers' names in the item's order, as the likes line shows them.
QString likes(const MomentItem& item);
// A video's length as minutes and seconds, "1:05"; the minutes are not wrapped at an hour.
QString videoDuration(qint64 durationMs);
// "name: text", or "name 回复 other: text" for a reply, each part cut to the shown length.
QString comment(const MomentCommentItem& comment);

// The colours of a comment line's parts: the names, the reply word, the comment's own text.
struct CommentColors {
    QColor name;
    QColor reply;
    QColor text;
};
// The comment line laid out in lines at `width`, coloured for drawing at the origin.
std::unique_ptr<QTextLayout> commentLayout(const MomentCommentItem& comment, int width, const CommentColors& colors = {});
int commentHeight(const MomentCommentItem& comment, int width);
// How many characters the comment line holds as it is laid out, without building it.
qsizetype commentLength(const MomentCommentItem& comment);

// A guess of a comment line's height from its length, without laying it out: a post may carry
// thousands of comments of 10,000 characters, and a cell measures only what it can afford.
class CommentHeightGuess {
public:
    CommentHeightGuess();
    int operator()(const MomentCommentItem& comment, int width) const;

private:
    double m_narrow;
    double m_wide;
    double m_line;
};

} // namespace MomentCellText
} // namespace tessarin
