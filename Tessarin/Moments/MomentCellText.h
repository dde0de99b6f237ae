#pragma once

#include <QFont>
#include <QString>

namespace tessarin {

struct MomentCommentItem;
struct MomentItem;

// The fonts and the texts of a post cell that layout and painting must agree on.
namespace MomentCellText {

QFont nameFont();
QFont bodyFont();
QFont captionFont();
QFont smallFont();

// Text drawn in a rectangle that wraps lines at word boundaries and breaks words too long for it.
constexpr int wrapFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere;

// The likers' names in a row, as the likes line shows them.
QString likes(const MomentItem& item);
// "name: text", or "name 回复 other: text" for a reply.
QString comment(const MomentCommentItem& comment);

} // namespace MomentCellText
} // namespace tessarin
