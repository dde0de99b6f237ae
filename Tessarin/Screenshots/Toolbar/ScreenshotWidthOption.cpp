/*
 * Paints one stroke width as a dot, over a selection plate while the button is checked.
 */
#include "Tessarin/Screenshots/Toolbar/ScreenshotWidthOption.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotToolbarButton.h"

#include <QPainter>

namespace tessarin {

ScreenshotWidthOption::ScreenshotWidthOption(int width, QWidget* parent) : QAbstractButton(parent), m_width(width)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(20, 22);
    setAccessibleName(tr("线条粗细 %1").arg(width));
}

void ScreenshotWidthOption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isChecked())
        ScreenshotToolbarButton::paintSelectionPlate(painter, QRectF(rect()), 4, this);
    // Width 4 gives a diameter of 6. QRectF keeps the true centre (10, 11) of the 20 by 22 frame,
    // where QRect::center() would round to (9, 10).
    const double diameter = m_width + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignTokens::primaryLabel().in(this));
    painter.drawEllipse(QRectF(QRectF(rect()).center() - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter)));
}

} // namespace tessarin
