/*
 * Paints a fixed-size round button with one icon on a material disc; clicks and the enabled state
 * come from QAbstractButton.
 */
#include "Tessarin/Media/MacMediaGalleryNavigationButton.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/RegularMaterial.h"

#include <QPainter>

namespace tessarin {

MacMediaGalleryNavigationButton::MacMediaGalleryNavigationButton(AppIcon icon, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setFixedSize(40, 40);
    // Only an icon is drawn, so the title reaches the user as the tool tip and the accessible
    // name.
    setToolTip(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void MacMediaGalleryNavigationButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(regularMaterial().in(this));
    painter.drawEllipse(QRectF(rect()));
    QColor colour = DesignTokens::primaryLabel().in(this);
    if (!isEnabled())
        colour.setAlphaF(0.3f);
    // The 22-point icon has 9 points on each side, which centres it in the 40.
    AppIconView::paint(painter, QRectF(9, 9, 22, 22), m_icon, AppIconVariant::outline, colour);
}

} // namespace tessarin
