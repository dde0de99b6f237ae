#include "Tessarin/Chat/Bubbles/CallRecordBubble.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Chat/Bubbles/PayloadFields.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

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

QString CallRecordBubble::statusText(const std::optional<QString>& status, std::optional<qint64> duration,
                                     bool outgoing)
{
    // Worded from the side that shows it: the caller and the callee read different texts.
    const QString outcome = status.value_or(QString());
    if (outcome == QLatin1String("completed"))
        return tr("通话时长 %1").arg(formatDuration(duration.value_or(0)));
    if (outcome == QLatin1String("cancelled"))
        return outgoing ? tr("已取消") : tr("对方已取消");
    if (outcome == QLatin1String("declined"))
        return outgoing ? tr("对方已拒绝") : tr("已拒绝");
    if (outcome == QLatin1String("busy"))
        return outgoing ? tr("对方忙线中") : tr("忙线未接听");
    if (outcome == QLatin1String("missed"))
        return outgoing ? tr("对方无应答") : tr("未接来电");
    if (outcome == QLatin1String("failed"))
        return tr("通话失败");
    return tr("[语音通话]");
}

QString CallRecordBubble::formatDuration(qint64 seconds)
{
    const qint64 value = std::max<qint64>(seconds, 0);
    if (value < 3600)
        return QString::asprintf("%02lld:%02lld", value / 60, value % 60);
    return QString::asprintf("%lld:%02lld:%02lld", value / 3600, (value / 60) % 60, value % 60);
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
