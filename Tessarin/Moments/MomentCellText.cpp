#include "Tessarin/Moments/MomentCellText.h"

#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappedLayout.h"
#include "Tessarin/Model/MomentItem.h"
#include "TessarinCore/Text/IsolatedText.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tessarin::MomentCellText {

QFont nameFont() { return Typography::font(Typography::Style::headline, QFont::DemiBold); }
QFont bodyFont() { return Typography::font(Typography::Style::body); }
QFont captionFont() { return Typography::font(Typography::Style::caption); }
QFont calloutFont() { return Typography::font(Typography::Style::callout); }
QFont smallFont() { return Typography::font(Typography::Style::caption2); }

namespace {

QString replyWord()
{
    return QCoreApplication::translate("tessarin::MomentCell", "回复");
}

// A name in the comment line: shown as far as a text is, and in its own direction, so that an
// override in it turns neither "回复" nor the comment after it around.
QString commentName(const QString& name)
{
    return isolated(shownText(name));
}

// A text as its author wrote it, over lines: a text layout starts a new line only at a line
// separator, and drew a post's paragraphs as one run.
QString withLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

} // namespace

QString videoDuration(qint64 durationMs)
{
    // The length comes from the author's descriptor: a negative one reads as nothing, not "-1:-5".
    const qint64 seconds = std::max<qint64>(durationMs, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString body(const MomentItem& item)
{
    return withLineBreaks(shownText(item.text));
}

QString authorName(const MomentItem& item)
{
    return shownText(item.authorName);
}

QString likes(const MomentItem& item)
{
    // Each name in its own direction: an override in one would turn the names after it around.
    QStringList names;
    names.reserve(item.likes.size());
    for (const QString& name : item.likes)
        names.append(isolated(name));
    return shownText(names.join(QStringLiteral(", ")));
}

QString comment(const MomentCommentItem& comment)
{
    // Names and text are joined as they come: one pass, no placeholders inside user text.
    QString line = commentName(comment.authorName);
    if (comment.replyToName)
        line += QLatin1Char(' ') + replyWord() + QLatin1Char(' ') + commentName(*comment.replyToName);
    return line + QStringLiteral(": ") + withLineBreaks(shownText(comment.text));
}

std::unique_ptr<QTextLayout> commentLayout(const MomentCommentItem& comment, int width, const CommentColors& colors)
{
    const QString line = MomentCellText::comment(comment);
    const auto range = [](int start, int length, const QColor& color) {
        QTextLayout::FormatRange part;
        part.start = start;
        part.length = length;
        if (color.isValid())
            part.format.setForeground(color);
        return part;
    };
    QList<QTextLayout::FormatRange> parts;
    int at = 0;
    const int nameLength = int(commentName(comment.authorName).size());
    parts.append(range(at, nameLength, colors.name));
    at += nameLength;
    if (comment.replyToName) {
        const int replyLength = int(replyWord().size()) + 2;
        parts.append(range(at, replyLength, colors.reply));
        at += replyLength;
        const int otherLength = int(commentName(*comment.replyToName).size());
        parts.append(range(at, otherLength, colors.name));
        at += otherLength;
    }
    parts.append(range(at, int(line.size()) - at, colors.text));
    return wrappedLayout(line, calloutFont(), width, parts);
}

int commentHeight(const MomentCommentItem& comment, int width)
{
    return int(std::ceil(commentLayout(comment, width)->boundingRect().height()));
}

qsizetype commentLength(const MomentCommentItem& comment)
{
    const auto shown = [](const QString& text) { return std::min(text.size(), shownCharacterLimit + 1); };
    qsizetype length = shown(comment.authorName) + 2 + shown(comment.text);
    if (comment.replyToName)
        length += replyWord().size() + 2 + shown(*comment.replyToName);
    return length;
}

CommentHeightGuess::CommentHeightGuess()
{
    const QFontMetricsF metrics(calloutFont());
    m_narrow = metrics.averageCharWidth();
    m_wide = metrics.horizontalAdvance(QChar(0x4E00));
    m_line = metrics.height();
}

int CommentHeightGuess::operator()(const MomentCommentItem& comment, int width) const
{
    // Ideographs and emoji take about an em, other scripts about an average letter: the start
    // of the text tells which it mostly is.
    const qsizetype sample = std::min<qsizetype>(comment.text.size(), 64);
    qsizetype wide = 0;
    for (qsizetype i = 0; i < sample; ++i)
        wide += comment.text.at(i).unicode() >= 0x1100 ? 1 : 0;
    const double share = sample > 0 ? double(wide) / double(sample) : 0;
    const double advance = share * m_wide + (1 - share) * m_narrow;
    const double lines = std::max(1.0, std::ceil(double(commentLength(comment)) * advance / std::max(width, 1)));
    return int(std::ceil(lines * m_line));
}

} // namespace tessarin::MomentCellText
