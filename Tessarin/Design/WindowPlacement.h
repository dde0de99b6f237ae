#pragma once

#include <QRect>

#include <optional>

class QWidget;

namespace tessarin {

// Where the application puts a window or sheet it places itself: centred on one screen, no
// larger than that screen's free area (the room panels and docks leave) and wholly inside it.
//
// `size` is the window's wish, `minimum` what it cannot go below; a minimum larger than the free
// area wins, and the window then starts at the area's top left corner.
// With `centre`, centred there instead of on the area, and still wholly inside it.
QRect placedWindowGeometry(QSize size, QSize minimum, QRect available, std::optional<QPoint> centre = std::nullopt);

// Places `window` by that rule on the screen of `anchor`'s window; without one, on the screen of
// the active window, else the primary screen.
void placeWindow(QWidget* window, const QWidget* anchor = nullptr);
// The same, centred over `anchor`'s window where it is shown: two instances side by side keep
// their windows (a call's, for one) apart.
void placeWindowOver(QWidget* window, const QWidget* anchor);

// Shows `window` in front of the others and active, brought back from the task bar when it was
// minimised there: showing and raising a minimised window leaves it where it was.
void bringWindowForward(QWidget* window);

} // namespace tessarin
