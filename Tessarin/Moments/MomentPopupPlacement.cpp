/*
 * Places a popup from its size and anchor, then corrects the spot when a screen is given.
 */
#include "Tessarin/Moments/MomentPopupPlacement.h"

#include <QScreen>

#include <algorithm>

namespace tessarin {

QPoint momentPopupPosition(QSize size, const QRect& anchor, const QScreen* screen, int gap)
{
    QPoint at(anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + gap);
    if (!screen)
        return at;
    const QRect room = screen->availableGeometry();
    // If neither side has room, the popup stays below.
    if (at.y() + size.height() > room.bottom() + 1 && anchor.top() - gap - size.height() >= room.top())
        at.setY(anchor.top() - gap - size.height());
    // The inner max keeps the clamp's bounds in order for a popup wider than the screen, which
    // then starts at the left edge.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
    return at;
}

} // namespace tessarin
