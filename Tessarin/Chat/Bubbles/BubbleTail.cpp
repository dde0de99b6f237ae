/*
 * Builds a closed triangle whose apex is at the rectangle's middle height: at its right edge for
 * outgoing, at x 0 for incoming.
 */
#include "Tessarin/Chat/Bubbles/BubbleTail.h"

namespace tessarin {

QPainterPath bubbleTailPath(bool outgoing, const QRectF& rect)
{
    QPainterPath path;
    if (outgoing) {
        path.moveTo(0, 0);
        path.lineTo(rect.right(), rect.center().y());
        path.lineTo(0, rect.bottom());
    } else {
        path.moveTo(rect.right(), 0);
        path.lineTo(0, rect.center().y());
        path.lineTo(rect.right(), rect.bottom());
    }
    path.closeSubpath();
    return path;
}

} // namespace tessarin
