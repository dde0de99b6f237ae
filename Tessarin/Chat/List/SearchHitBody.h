#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QString>

namespace tessarin {

// What a search hit shows of its text in `room` (two lines): the text when it fits, otherwise the
// text elided to about two lines' width. Only a head of the text that fills the room is measured:
// a hit of 1,000 emoji was wrapped and elided whole, about 150 ms at its first paint.
QString searchHitBody(const QFontMetrics& metrics, const QString& text, const QRect& room);

} // namespace tessarin
