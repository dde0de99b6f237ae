/*
 * Paints a lone chevron in the palette's text colour and leaves click handling to QAbstractButton;
 * the title is not drawn.
 */
#include "Tessarin/Design/CompactBackButton.h"

#include "Tessarin/Design/AppIconView.h"

#include <QPainter>

namespace tessarin {

CompactBackButton::CompactBackButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(32, 32);
    setToolTip(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
}

void CompactBackButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Margins of 7 centre the chevron: 7 + 18 + 7 = 32.
    AppIconView::paint(p, QRectF(7, 7, 18, 18), AppIcon::chevronLeft, AppIconVariant::outline,
                       palette().color(QPalette::WindowText));
}

} // namespace tessarin
