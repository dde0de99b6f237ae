#include "Tessarin/Chat/Bubbles/CallRecordBubble.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Chat/Bubbles/PayloadFields.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessarin {

namespace {
constexpr int padding = 12;
constexpr int verticalPadding = 8;
} // namespace

CallRecordBubble::CallRecordBubble(const MessageRecord& message, bool isOutgoing, std::function<void()> onCallAgain,
                                   QWidget* parent)
    : BubblePart(parent), m_outgoing(isOutgoing), m_onCallAgain(std::move(onCallAgain))
{
    const std::optional<MessagePayload> payload = decodedPayload(message.payload);
    m_status = statusText(payload ? payload->outcome : std::nullopt, payload ? payload->durationSec : std::nullopt,
                          isOutgoing);
    setFont(Typography::systemFont(14));
    setCursor(m_onCallAgain ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(m_onCallAgain ? tr("再次呼叫") : QString());
}

QString CallRecordBubble::statusText(const std::optional<QString>&, std::optional<qint64> duration, bool)
{
    if (duration && *duration > 0)
        return tr("通话时长 %1").arg(QString::asprintf("%lld:%02lld", *duration / 60, *duration % 60));
    return tr("语音通话");
}

QSize CallRecordBubble::sizeForWidth(int limit) const
{
    const int width = std::min(fontMetrics().horizontalAdvance(m_status) + 2 * padding, std::max(limit, 1));
    return {width, fontMetrics().height() + 2 * verticalPadding};
}

void CallRecordBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    const ColorToken& fill = m_outgoing ? DesignTokens::outgoingBubble() : DesignTokens::incomingBubble();
    QColor colour = fill.in(this);
    if (!isEnabled())
        colour.setAlphaF(0.5f);
    painter.fillPath(path, colour);
    painter.setPen((m_outgoing ? DesignTokens::outgoingBubbleText() : DesignTokens::incomingBubbleText()).in(this));
    painter.drawText(rect().adjusted(padding, 0, -padding, 0), Qt::AlignVCenter | Qt::AlignLeft, m_status);
}

void CallRecordBubble::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_onCallAgain && rect().contains(event->position().toPoint()))
        m_onCallAgain();
}

} // namespace tessarin
