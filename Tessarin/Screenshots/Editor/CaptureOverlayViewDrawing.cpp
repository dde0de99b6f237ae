// What the overlay draws under its canvas and toolbar: the frozen display, the dimming, the
// selection frame with handles and pixel size, the magnifier and the message line.

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Screenshots/Editor/CaptureOverlayGeometry.h"
#include "Tessarin/Screenshots/Editor/CaptureOverlayView.h"
#include "Tessarin/Screenshots/Toolbar/NamedSystemColor.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tessarin {

namespace Geometry = CaptureOverlayGeometry;

namespace {

QFont digitsFont(double size, QFont::Weight weight)
{
    QFont font = Typography::systemFont(size, weight);
    // Digits of equal width, so the figures do not jitter while they change.
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    return font;
}

// Sits just above the highlight: a top of 100 puts the label at 79. Near the upper edge it stops
// at 3, so a top of 10 puts it inside the highlight.
QRectF sizeLabelRect(const QRectF& highlight)
{
    return {highlight.left() + 3, std::max(highlight.top() - 21, 3.0), 400, 20};
}

// In a view 900 points high the line starts at 870, with a margin of 20 on either side.
QRectF statusRect(QSize view) { return {20, view.height() - 30.0, view.width() - 40.0, 24}; }

} // namespace

// Must cover everything paintEvent() draws over the dimming, under the same conditions. refresh()
// repaints only this area and the changed dimming, so anything drawn outside it would leave traces
// behind when it moves.
QRegion CaptureOverlayView::chromeRegion() const
{
    QRegion region;
    // Two points of slack take in what antialiasing spreads past the rectangle.
    const auto add = [&](const QRectF& r) { region += r.adjusted(-2, -2, 2, 2).toAlignedRect(); };
    if (const std::optional<QRectF> r = highlighted(); r && !r->isEmpty()) {
        // The frame and its handles straddle the edge by less than five points either way.
        const QRect outer = r->adjusted(-5, -5, 5, 5).toAlignedRect();
        // The middle is cut out, so a large highlight costs only a ring: 1000 by 600 leaves out an
        // inner 988 by 588. With a side of 12 points or less there is no valid inner part, and the
        // whole area is taken.
        const QRect inner = r->adjusted(6, 6, -6, -6).toRect();
        region += QRegion(outer).subtracted(inner.isValid() ? QRegion(inner) : QRegion());
        add(sizeLabelRect(*r));
    }
    // The same conditions under which paintEvent() and drawMagnifier() draw the box.
    if (!m_document && QRectF(rect()).contains(m_pointer))
        add(Geometry::magnifierBox(m_pointer, size()));
    if (m_status)
        add(statusRect(size()));
    return region;
}

void CaptureOverlayView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QColor green = NamedSystemColor::green().color;
    // The picture replaces what is there instead of blending with it; normal blending returns
    // before the dimming.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Only the parts asked for: the picture is stretched over the view as a whole would be.
    const double toPixelsX = width() > 0 ? m_snapshot.image.width() / double(width()) : 1.0;
    // Measured against the widget, whose size was rounded up from the frame. At 2 pixels per
    // point, a part at x 100 and 50 wide reads 100 pixels starting at 200.
    const double toPixelsY = height() > 0 ? m_snapshot.image.height() / double(height()) : 1.0;
    for (const QRect& part : event->region()) {
        const QRectF target(part);
        painter.drawImage(target, m_snapshot.image,
                          QRectF(target.x() * toPixelsX, target.y() * toPixelsY, target.width() * toPixelsX,
                                 target.height() * toPixelsY));
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const std::optional<QRectF> highlighted = this->highlighted();
    QPainterPath dimmed;
    // With this rule the area inside both rectangles counts as outside the path, which leaves the
    // highlight undimmed.
    dimmed.setFillRule(Qt::OddEvenFill);
    dimmed.addRect(QRectF(rect()));
    if (highlighted)
        dimmed.addRect(*highlighted);
    // An alpha of 102 out of 255 is 40 percent black.
    painter.fillPath(dimmed, QColor(0, 0, 0, 102));

    if (highlighted && !highlighted->isEmpty()) {
        const QRectF r = *highlighted;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(green, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        // Handles appear only while editing, since a hovered window or a region still being drawn
        // cannot be resized.
        if (m_document) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(green);
            for (const QPointF& handle : Geometry::handlePoints(r))
                painter.drawRect(QRectF(handle.x() - 3, handle.y() - 3, 6, 6));
        }
        // The label gives the size in image pixels, not view points, and the cast drops any
        // fraction.
        const QRectF pixels = pixelRect(r);
        const QString size = QStringLiteral("%1 × %2").arg(QString::number(qint64(pixels.width())),
                                                           QString::number(qint64(pixels.height())));
        painter.setFont(digitsFont(12, QFont::Medium));
        painter.setPen(Qt::white);
        painter.drawText(sizeLabelRect(r), Qt::AlignLeft | Qt::AlignTop, size);
    }

    // Once editing starts the magnifier goes away, and chromeRegion() stops counting it.
    if (!m_document)
        drawMagnifier(painter, m_pointer);

    if (m_status) {
        painter.setFont(Typography::systemFont(13));
        painter.setPen(Qt::white);
        painter.drawText(statusRect(size()), Qt::AlignLeft | Qt::AlignTop, *m_status);
    }
}

void CaptureOverlayView::drawMagnifier(QPainter& painter, QPointF point) const
{
    if (!QRectF(rect()).contains(point))
        return;
    const QRectF box = Geometry::magnifierBox(point, size());
    // Saved so that the pens, font and rendering hints set here do not carry over to the message
    // line drawn afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = palette().color(QPalette::Window);
    background.setAlphaF(0.97f);
    // A hairline keeps the box apart from a page of the same colour.
    painter.setPen(QPen(DesignTokens::separator().in(this), 1));
    painter.setBrush(background);
    painter.drawRoundedRect(box, 7, 7);

    // From view points to image pixels: x of 100.5 at a scale of 2 is pixel 201.
    const QPoint pixel(int(point.x() * scaleX()), int(point.y() * scaleY()));
    const QRect source = Geometry::magnifiedPixels(pixel, m_snapshot.image.size());
    const double middle = box.center().x();
    // With no pixels to show, the box still gets its cross and coordinates.
    if (!source.isEmpty()) {
        // Each pixel a sharp block.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(middle - 38, box.top() + 7, 76, 76), m_snapshot.image, QRectF(source));
    }
    // Turned off so that the thin lines of the cross stay crisp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(NamedSystemColor::green().color, 1));
    // The cross spans the enlarged picture, which is 76 points square and starts 7 below the top
    // of the box: it runs from 7 to 83, with its middle at 45.
    painter.drawLine(QPointF(middle, box.top() + 7), QPointF(middle, box.top() + 83));
    painter.drawLine(QPointF(middle - 38, box.top() + 45), QPointF(middle + 38, box.top() + 45));

    painter.setFont(digitsFont(11, QFont::Normal));
    painter.setPen(palette().color(QPalette::WindowText));
    // The figures are image pixels counted from the display's top-left corner, the same pixel that
    // the enlargement is built around.
    painter.drawText(QRectF(box.left() + 10, box.top() + 92, box.width() - 14, 20), Qt::AlignLeft | Qt::AlignTop,
                     tr("坐标  %1, %2").arg(QString::number(pixel.x()), QString::number(pixel.y())));
    painter.restore();
}

} // namespace tessarin
