#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

namespace tessarin {

// Where a popup of `size` opens for an anchor (screen coordinates): under it and centred on it,
// above it when the room ends first, and never past the room's sides. The room is the screen,
// or on each axis the anchor's window (screen coordinates) when one is given and the popup fits
// in it there, as a popover stays inside the window it belongs to.
QPoint momentPopupPosition(QSize size, const QRect& anchor, const QScreen* screen, int gap = 0,
                           const QRect& window = QRect());

} // namespace tessarin
