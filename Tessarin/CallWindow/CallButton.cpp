/*
 * Paints a circle with an icon and a caption under it, keeping the caption in the base button's
 * text. setLook stores the look and schedules the repaint; sizeHint, hitButton and paintEvent
 * share the same circle and gap, so a change to that geometry reaches all three.
 */
#include "Tessarin/CallWindow/CallButton.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/Typography.h"

#include <QPainter>

namespace tessarin {

CallButton::CallButton(QWidget* parent) : QAbstractButton(parent)
{
    setFont(Typography::font(Typography::Style::subheadline));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CallButton::setLook(const QString& caption, AppIcon icon, const QColor& iconColor, const QColor& fill)
{
    // Callers may set the look on each update; an unchanged one costs no repaint.
    if (caption == text() && icon == m_icon && iconColor == m_iconColor && fill == m_fill)
        return;
    const bool resized = caption != text();
    setText(caption);
    setAccessibleName(caption);
    m_icon = icon;
    m_iconColor = iconColor;
    m_fill = fill;
    // The caption is the one part of the look that sizeHint depends on.
    if (resized)
        updateGeometry();
    update();
}

QSize CallButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {qMax(diameter, metrics.horizontalAdvance(text())), diameter + captionGap + metrics.height()};
}

QRectF CallButton::circle() const
{
    return {(width() - diameter) / 2.0, 0, double(diameter), double(diameter)};
}

bool CallButton::hitButton(const QPoint& pos) const
{
    const QPointF offset = QPointF(pos) - circle().center();
    // Compares squared distances: the limit is 64 * 64 / 4 = 1024, so a press 32 from the centre
    // still counts.
    return offset.x() * offset.x() + offset.y() * offset.y() <= diameter * diameter / 4.0;
}

void CallButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF round = circle();
    QColor fill = m_fill;
    if (isDown())
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(round);
    const QRectF iconBox(round.center() - QPointF(15, 15), QSizeF(30, 30));
    AppIconView::paint(painter, iconBox, m_icon, AppIconVariant::outline, m_iconColor);
    painter.setPen(Qt::white);
    painter.setFont(font());
    // The circle's bottom is at 64, so the caption starts at 74 and takes the height that is left.
    painter.drawText(QRectF(0, round.bottom() + captionGap, width(), height() - round.bottom() - captionGap),
                     Qt::AlignHCenter | Qt::AlignTop, text());
}

} // namespace tessarin
