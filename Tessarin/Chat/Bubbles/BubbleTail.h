#pragma once

#include <QPainterPath>
#include <QRectF>

namespace tessarin {

// The small triangle that points from a text bubble towards its sender's side: base on the
// bubble's edge, apex outside it. Coordinates 0 are absolute, the others come from the rectangle.
QPainterPath bubbleTailPath(bool outgoing, const QRectF& rect);

} // namespace tessarin
