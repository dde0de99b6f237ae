/*
 * Tries the place under the anchor first, moves above it if the window or else the screen calls
 * for that, then clamps sideways.
 */
#include "Tessarin/Design/MomentPopupPlacement.h"

#include <QScreen>

#include <algorithm>

namespace tessarin {

QPoint momentPopupPosition(QSize size, const QRect& anchor, const QScreen* screen, int gap, const QRect& window)
{
    // QRect's bottom() is the last row inside, hence the + 1: top 100, height 20 and gap 4 give y
    // = 124.
    QPoint at(anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + gap);
    const int above = anchor.top() - gap - size.height();
    const QRect screenRoom = screen ? screen->availableGeometry() : QRect();
    const QRect windowRoom = screenRoom.isValid() && window.isValid() ? window.intersected(screenRoom) : window;
    // Above only when the room ends below first and there is room above.
    const auto opensAbove = [&](const QRect& room) {
        return room.isValid() && at.y() + size.height() > room.bottom() + 1 && above >= room.top();
    };
    if ((windowRoom.height() >= size.height() && opensAbove(windowRoom)) || opensAbove(screenRoom))
        at.setY(above);
    const QRect& across = windowRoom.width() >= size.width() ? windowRoom : screenRoom;
    // std::clamp needs its upper bound not below the lower; a popup wider than the room starts at
    // its left edge.
    if (across.isValid())
        at.setX(std::clamp(at.x(), across.left(), std::max(across.left(), across.right() + 1 - size.width())));
    return at;
}

} // namespace tessarin
