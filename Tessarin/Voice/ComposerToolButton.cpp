/*
 * Draws a flat icon button by hand: the enter and leave handlers record the pointer in a flag and
 * request a repaint, and painting turns that flag into the fill.
 */
#include "Tessarin/Voice/ComposerToolButton.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace tessarin {

ComposerToolButton::ComposerToolButton(const QString& title, AppIcon icon, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setToolTip(title);
    setAccessibleName(title);
}

void ComposerToolButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ComposerToolButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ComposerToolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovering) {
        QColor fill = DesignTokens::primaryLabel().in(this);
        // Replaces the label colour's own alpha, whereas the disabled glyph below scales it: 0.6
        // would become 0.3.
        fill.setAlphaF(0.05f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 7, 7);
        p.fillPath(path, fill);
    }
    QColor glyph = DesignTokens::secondaryLabel().in(this);
    if (!isEnabled())
        glyph.setAlphaF(glyph.alphaF() * 0.5f);
    // Centres the 24-point glyph in the 32-point square: (32 - 24) / 2 = 4 on each side.
    AppIconView::paint(p, QRectF(4, 4, 24, 24), m_icon, AppIconVariant::outline, glyph);
}

} // namespace tessarin
