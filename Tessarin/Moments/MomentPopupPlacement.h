#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

namespace tessarin {

// Where a popup of `size` opens for an anchor (screen coordinates): under it and centred on it,
// above it when the screen ends first, and never past the screen's sides.
QPoint momentPopupPosition(QSize size, const QRect& anchor, const QScreen* screen, int gap = 0);

} // namespace tessarin
