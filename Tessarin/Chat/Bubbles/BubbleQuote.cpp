/*
 * Draws a quoted message as one line on a rounded box and reports clicks on it. The same joined
 * line is used for measuring and painting, and is elided when the box is too narrow. The locate
 * callback alone decides whether the hand cursor and clicks apply; the unavailable flag only fades
 * the text.
 */
#include "Tessarin/Chat/Bubbles/BubbleQuote.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessarin {

namespace {
constexpr int padding = 8;
constexpr int verticalPadding = 5;
} // namespace

BubbleQuote::BubbleQuote(Inputs inputs, QWidget* parent) : BubblePart(parent), m_inputs(std::move(inputs))
{
    setFont(Typography::font(Typography::Style::caption));
    if (m_inputs.onLocate)
        setCursor(Qt::PointingHandCursor);
}

QString BubbleQuote::line() const
{
    QString preview = m_inputs.preview;
    // Newlines become spaces because measuring and painting both assume a single row.
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return m_inputs.senderName + QStringLiteral("：") + preview;
}

QSize BubbleQuote::sizeForWidth(int limit) const
{
    const int width = std::min(fontMetrics().horizontalAdvance(line()) + 2 * padding, std::max(limit, 1));
    return {width, fontMetrics().height() + 2 * verticalPadding};
}

void BubbleQuote::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    QColor fill = DesignTokens::secondaryLabel().in(this);
    fill.setAlphaF(0.08f);
    painter.fillPath(path, fill);
    QColor text = DesignTokens::secondaryLabel().in(this);
    if (m_inputs.unavailable)
        text.setAlphaF(0.6f);
    painter.setPen(text);
    const QRect area = rect().adjusted(padding, 0, -padding, 0);
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(line(), Qt::ElideRight, area.width()));
}

void BubbleQuote::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_inputs.onLocate && rect().contains(event->position().toPoint()))
        m_inputs.onLocate();
}

} // namespace tessarin
