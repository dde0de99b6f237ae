#pragma once

#include <QImage>
#include <QRectF>

namespace tessarin {

// The frozen picture of one display. `frame` is the display's rectangle in global screen space
// (points, origin at the bottom-left corner of the main display, y upward), taken from the
// screen list rather than from the picture; `image` is the whole display at its own pixel size.
struct CaptureDisplaySnapshot {
    quint32 displayID = 0;
    QRectF frame;
    QImage image;
};

} // namespace tessarin
