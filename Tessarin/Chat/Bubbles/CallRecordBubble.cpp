/*
 * Shows a voice call's outcome as a bubble with a phone glyph, a status line and a tail, and calls
 * back on a click. The constructor decodes the payload once and fixes the status text, from which
 * both measuring and painting work. Painting takes its geometry from the body rectangle, the
 * widget less the tail's strip, and mirrors glyph and text for outgoing calls.
 */
#include "Tessarin/Chat/Bubbles/CallRecordBubble.h"

#include "Tessarin/Chat/Bubbles/BubbleTail.h"
#include "Tessarin/Chat/Bubbles/PayloadFields.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tessarin {

namespace {
constexpr int padding = 12;
constexpr int verticalPadding = 8;
constexpr int leastHeight = 44;
constexpr int glyphSize = 15;
constexpr int glyphSpacing = 8;
} // namespace

CallRecordBubble::CallRecordBubble(const MessageRecord& message, bool isOutgoing, std::function<void()> onCallAgain,
                                   QWidget* parent)
    : BubblePart(parent), m_outgoing(isOutgoing), m_onCallAgain(std::move(onCallAgain))
{
    // A payload that cannot be decoded leaves outcome and duration empty, so the bubble still
    // appears, with the general call label.
    const std::optional<MessagePayload> payload = decodedPayload(message.payload);
    m_outcome = payload ? payload->outcome : std::nullopt;
    m_status = statusText(m_outcome, payload ? payload->durationSec : std::nullopt, isOutgoing);
    setFont(Typography::systemFont(14));
    setCursor(m_onCallAgain ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(m_onCallAgain ? tr("再次呼叫") : QString());
}

QString CallRecordBubble::statusText(const std::optional<QString>& status, std::optional<qint64> duration,
                                     bool outgoing)
{
    // Worded from the side that shows it: the caller and the callee read different texts.
    const QString outcome = status.value_or(QString());
    // A completed call without a duration shows 00:00.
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
    // Reached for a missing outcome and for any word not listed above.
    return tr("[语音通话]");
}

// Hours appear only from 3600 seconds on: 125 gives "02:05" and 3725 gives "1:02:05", while a
// negative value counts as 0 and gives "00:00".
QString CallRecordBubble::formatDuration(qint64 seconds)
{
    const qint64 value = std::max<qint64>(seconds, 0);
    if (value < 3600)
        return QString::asprintf("%02lld:%02lld", value / 60, value % 60);
    return QString::asprintf("%lld:%02lld:%02lld", value / 3600, (value / 60) % 60, value % 60);
}

QSize CallRecordBubble::sizeForWidth(int limit) const
{
    // Rounded up, so the line is never elided at its own width.
    const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_status))) + 1;
    // A text of 60.2 pixels counts as 62, and 62 + 15 + 8 + 24 makes a body of 109, to which the
    // tail's width is added.
    const int natural = text + glyphSize + glyphSpacing + 2 * padding + tailWidth;
    return {std::min(natural, std::max(limit, 1)), std::max(fontMetrics().height() + 2 * verticalPadding, leastHeight)};
}

// Only the side that was called sees red; an empty outcome compares unequal and keeps the normal
// colour.
bool CallRecordBubble::showsMissedInRed() const
{
    return !m_outgoing && m_outcome == QLatin1String("missed");
}

QRect CallRecordBubble::bodyRect() const
{
    // The tail sticks out of the body on the caller's side.
    return m_outgoing ? rect().adjusted(0, 0, -tailWidth, 0) : rect().adjusted(tailWidth, 0, 0, 0);
}

QRect CallRecordBubble::glyphRect() const
{
    const QRect body = bodyRect();
    // QRect::right() is the last pixel inside, hence the + 1: a body at x 0 and 100 wide gives 99
    // + 1 - 12 - 15 = 73, which leaves exactly 12 pixels after the glyph.
    const int x = m_outgoing ? body.right() + 1 - padding - glyphSize : body.left() + padding;
    return {x, body.top() + (body.height() - glyphSize) / 2, glyphSize, glyphSize};
}

QRect CallRecordBubble::tailRect() const
{
    const int x = m_outgoing ? width() - tailWidth : 0;
    return {QPoint(x, tailDrop), tailSize};
}

QColor CallRecordBubble::textColor() const
{
    if (showsMissedInRed())
        return DesignTokens::systemRed().in(this);
    return (m_outgoing ? DesignTokens::outgoingBubbleText() : DesignTokens::incomingBubbleText()).in(this);
}

void CallRecordBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect body = bodyRect();
    QPainterPath path;
    path.addRoundedRect(QRectF(body), 6, 6);
    const ColorToken& fill = m_outgoing ? DesignTokens::outgoingBubble() : DesignTokens::incomingBubble();
    // Body and tail share this colour, so both fade alike when the widget is disabled; glyph and
    // text keep their strength.
    QColor colour = fill.in(this);
    if (!isEnabled())
        colour.setAlphaF(0.5f);
    painter.fillPath(path, colour);
    const QRect tail = tailRect();
    painter.fillPath(bubbleTailPath(m_outgoing, QRectF(tail)), colour);

    const QColor text = textColor();
    const QRect glyph = glyphRect();
    AppIconView::paint(painter, QRectF(glyph), AppIcon::phone, AppIconVariant::outline, text);
    // Both corner points lie inside the rectangle, so the extra 1 keeps the gap whole: in a body
    // 109 wide at x 0 the outgoing glyph starts at 82 and the text runs from 12 to 73, the 62
    // pixels that were measured.
    const QRect line = m_outgoing ? QRect(QPoint(body.left() + padding, body.top()), QPoint(glyph.left() - glyphSpacing - 1, body.bottom()))
                                  : QRect(QPoint(glyph.right() + 1 + glyphSpacing, body.top()), QPoint(body.right() - padding, body.bottom()));
    painter.setPen(text);
    const QString shown = fontMetrics().elidedText(m_status, Qt::ElideRight, line.width());
    painter.drawText(line, Qt::AlignVCenter | (m_outgoing ? Qt::AlignRight : Qt::AlignLeft), shown);
}

void CallRecordBubble::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the widget drops the click; the tail's strip counts as inside.
    if (event->button() == Qt::LeftButton && m_onCallAgain && rect().contains(event->position().toPoint()))
        m_onCallAgain();
}

} // namespace tessarin
