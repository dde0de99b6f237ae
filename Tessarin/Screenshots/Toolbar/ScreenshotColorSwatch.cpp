/*
 * Paints one palette colour as a disc and, while checked, a green ring at the widget's edge.
 * Clicks leave the check state alone, so the owner has to set it.
 */
#include "Tessarin/Screenshots/Toolbar/ScreenshotColorSwatch.h"

#include "Tessarin/Design/DesignTokens.h"

#include <QPainter>

namespace tessarin {

ScreenshotColorSwatch::ScreenshotColorSwatch(const NamedSystemColor& color, QWidget* parent)
    : QAbstractButton(parent), m_color(color)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(discDiameter + 2 * padding, discDiameter + 2 * padding);
    setAccessibleName(color.localizedName());
}

void ScreenshotColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(padding, padding, discDiameter, discDiameter);
    painter.setBrush(m_color.color);
    painter.setPen(QPen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f), 0.5));
    painter.drawEllipse(disc);
    if (isChecked()) {
        constexpr double ring = 1.5;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(DesignTokens::brandGreen().in(this), ring));
        // Insetting by half the pen, 0.75, keeps the whole 1.5-wide stroke inside the 21-point
        // square; otherwise its outer half would be clipped.
        painter.drawEllipse(QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }
}

} // namespace tessarin
