#include "Tessarin/Chat/Bubbles/VoiceBubble.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessarin {

VoiceBubble::VoiceBubble(Inputs inputs, QWidget* parent) : BubblePart(parent), m_inputs(std::move(inputs))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("语音消息"));
    setFont(Typography::systemFont(14));
}

QSize VoiceBubble::sizeForWidth(int limit) const
{
    // Longer messages get a longer bubble, as voice bubbles do.
    const qint64 seconds = std::clamp<qint64>(m_inputs.durationMs / 1000, 1, 60);
    const int width = int(80 + seconds * 2);
    return {std::min(width, std::max(limit, 1)), 40};
}

void VoiceBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, (m_inputs.outgoing ? DesignTokens::outgoingBubble() : DesignTokens::incomingBubble()).in(this));
    painter.setPen((m_inputs.outgoing ? DesignTokens::outgoingBubbleText() : DesignTokens::incomingBubbleText()).in(this));
    const QString duration = QStringLiteral("%1″").arg((m_inputs.durationMs + 500) / 1000);
    painter.drawText(rect().adjusted(12, 0, -12, 0),
                     Qt::AlignVCenter | (m_inputs.outgoing ? Qt::AlignRight : Qt::AlignLeft), duration);
    if (m_inputs.isUnread) {
        painter.setBrush(DesignTokens::systemRed().in(this));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(m_inputs.outgoing ? 6 : width() - 6, 6), 3, 3);
    }
}

void VoiceBubble::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (m_inputs.localURL) {
        if (m_inputs.onViewed)
            m_inputs.onViewed();
    } else if (m_inputs.onNeedsDownload) {
        m_inputs.onNeedsDownload();
    }
}

void VoiceBubble::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_inputs.messageActions.isEmpty())
        return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addMessageActions(menu, m_inputs.messageActions);
    menu->popup(event->globalPos());
}

} // namespace tessarin
