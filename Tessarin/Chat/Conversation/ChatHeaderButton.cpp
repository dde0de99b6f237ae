/*
 * Draws an icon button from its hovering, selected and enabled flags; the owner sets the
 * selection, as a click does not change it.
 */
#include "Tessarin/Chat/Conversation/ChatHeaderButton.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>

namespace tessarin {

ChatHeaderButton::ChatHeaderButton(const QString& title, AppIcon icon, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setFixedSize(36, 32);
    setToolTip(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
}

void ChatHeaderButton::setSelected(bool selected)
{
    // The header bar passes the flag with every state, so an unchanged value must not cause a
    // repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void ChatHeaderButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_selected || m_hovering) {
        QColor plate = DesignTokens::primaryLabel().in(this);
        plate.setAlphaF(0.055f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, plate);
    }
    QColor color = DesignTokens::secondaryLabel().in(this);
    if (!isEnabled())
        color.setAlphaF(0.4f);
    // Centres the 20 by 20 icon: in 36 by 32 its corner lies at (8, 6).
    const QRectF iconRect(QPointF((width() - 20) / 2.0, (height() - 20) / 2.0), QSizeF(20, 20));
    AppIconView::paint(p, iconRect, m_icon, m_selected ? AppIconVariant::filled : AppIconVariant::outline, color);
}

void ChatHeaderButton::enterEvent(QEnterEvent* event)
{
    // Painting reads this flag, so entering and leaving each have to ask for a repaint.
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChatHeaderButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace tessarin
