/*
 * Draws a green ring around a region in a window slightly larger than it, with a mask cutting the
 * region itself out.
 */
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureOutline.h"

#include "Tessarin/Platform/Desktop/AllDesktopsHint.h"
#include "Tessarin/Screenshots/Toolbar/NamedSystemColor.h"

#include <QPainter>
#include <QRegion>

namespace tessarin {

ScrollingCaptureOutline::ScrollingCaptureOutline(const QRect& region)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                           | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRect frame = region.adjusted(-outset, -outset, outset, outset);
    setGeometry(frame);
    // Only the ring is part of the window: the region inside shows what lies under it.
    setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(outset, outset, -outset, -outset))));
    requestAllDesktops(this);
}

void ScrollingCaptureOutline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor green = NamedSystemColor::green().color;
    green.setAlphaF(0.85f);
    painter.setPen(QPen(green, lineWidth));
    painter.setBrush(Qt::NoBrush);
    // The path lies 2 inside the window edge, so the 2-wide pen covers 1 to 3: it ends exactly
    // where the region begins and leaves the outermost unit clear.
    painter.drawRect(QRectF(rect()).adjusted(1 + lineWidth / 2.0, 1 + lineWidth / 2.0, -1 - lineWidth / 2.0,
                                             -1 - lineWidth / 2.0));
}

} // namespace tessarin
