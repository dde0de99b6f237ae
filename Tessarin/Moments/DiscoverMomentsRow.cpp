/*
 * Paints the moments entry as a custom button with hover and press shading, an icon, a label and
 * an optional reminder avatar. setReminder() and the hover events only store state and ask for a
 * repaint; paintEvent() derives the whole picture from that state and the current appearance.
 */
#include "Tessarin/Moments/DiscoverMomentsRow.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QPainter>

namespace tessarin {

DiscoverMomentsRow::DiscoverMomentsRow(ConversationAvatarSource* avatars, QWidget* parent)
    : QAbstractButton(parent), m_avatars(avatars)
{
    setText(tr("朋友圈"));
    setAccessibleName(tr("朋友圈"));
    setToolTip(tr("刷新朋友圈并回到最新动态"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(52);
    // Avatars are fetched from the source at paint time, so a change there has to trigger a
    // repaint.
    connect(avatars, &ConversationAvatarSource::changed, this, qOverload<>(&QWidget::update));
}

void DiscoverMomentsRow::setReminder(std::optional<UserID> user, const QString& name)
{
    m_reminder = user;
    m_reminderName = name;
    setAccessibleDescription(user ? tr("有新动态") : QString());
    update();
}

void DiscoverMomentsRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = DesignTokens::appearanceOf(this);
    if (m_hovered || isDown()) {
        QColor fill = DesignTokens::primaryLabel().resolve(appearance);
        // Pressed wins over hovered, as a pressed row is usually under the pointer too.
        fill.setAlphaF(isDown() ? 0.1 : 0.05);
        painter.fillRect(rect(), fill);
    }
    const QColor foreground = isEnabled() ? DesignTokens::primaryLabel().resolve(appearance)
                                          : DesignTokens::secondaryLabel().resolve(appearance);
    AppIconView::paint(painter, QRectF(16, (height() - 22) / 2.0, 22, 22), AppIcon::moments, AppIconVariant::outline,
                       DesignTokens::brandGreen().resolve(appearance));
    painter.setFont(Typography::font(Typography::Style::body));
    painter.setPen(foreground);
    // The label keeps 52 pixels free on the right whether or not a reminder shows. At a width of
    // 210 it runs from 48 to 158, and the avatar starts at 164.
    painter.drawText(QRect(48, 0, width() - 48 - 52, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (m_reminder) {
        const QRectF avatar(width() - 16 - 30, (height() - 30) / 2.0, 30, 30);
        m_avatars->paintUser(painter, avatar, m_reminderName, *m_reminder, 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignTokens::alertRed().resolve(appearance));
        // The dot is centred on the avatar's top right corner, half a dot beyond its edges, and
        // drawn last so that it lies on top.
        painter.drawEllipse(QPointF(avatar.right(), avatar.top()), 4, 4);
    }
}

void DiscoverMomentsRow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DiscoverMomentsRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace tessarin
