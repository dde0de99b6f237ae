#pragma once

#include <QFont>

namespace tessarin::Typography {

// The desktop text styles, sizes in points (logical pixels).
enum class Style { title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };

int pointSize(Style style);
// The interface font (Noto Sans CJK SC where installed) in a style.
QFont font(Style style, QFont::Weight weight = QFont::Normal);
// The interface font at a size in points.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal);
// The families the interface asks for, in order, emoji last.
QStringList families();

} // namespace tessarin::Typography
