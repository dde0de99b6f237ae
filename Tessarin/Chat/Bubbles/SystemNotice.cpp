/*
 * Lays out and paints a short text in a faintly tinted rounded box, centred in its row. Measuring
 * and painting both start from boxRect, which gets the wrapped text's size from textRect, so the
 * height reported for a width is the one painted at that width. Nothing is cached: each call
 * measures again.
 */
#include "Tessarin/Chat/Bubbles/SystemNotice.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QPainter>
#include <QPainterPath>

namespace tessarin {

namespace {
constexpr int horizontalInset = 12;
constexpr int verticalInset = 6;
constexpr int outerPadding = 6;
constexpr int textFlags = Qt::TextWordWrap | Qt::AlignCenter;
} // namespace

SystemNotice::SystemNotice(QString text, bool isDanger, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_isDanger(isDanger)
{
    setFont(Typography::font(Typography::Style::caption));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TranslucentBackground);
}

QColor SystemNotice::tint() const
{
    return m_isDanger ? DesignTokens::systemRed().in(this) : DesignTokens::secondaryLabel().in(this);
}

QRect SystemNotice::textRect(int width) const
{
    // At least one point wide, so a row narrower than its insets still gives a valid rectangle;
    // the 100000 points of height leave wrapping bound by width alone.
    const int available = std::max(width - 2 * horizontalInset, 1);
    return fontMetrics().boundingRect(QRect(0, 0, available, 100000), textFlags, m_text);
}

QRect SystemNotice::boxRect(int width) const
{
    const QRect text = textRect(width);
    // The box hugs its text but never outgrows the row: text of 100 by 14 in a row of 200 gives a
    // box of 124 by 26 starting at x = 38, and a row height of 38.
    const int boxWidth = std::min(text.width() + 2 * horizontalInset, std::max(width, 1));
    const int boxHeight = text.height() + 2 * verticalInset;
    return {(width - boxWidth) / 2, outerPadding, boxWidth, boxHeight};
}

int SystemNotice::heightForWidth(int width) const
{
    return boxRect(width).height() + 2 * outerPadding;
}

QSize SystemNotice::sizeHint() const
{
    const int width = fontMetrics().horizontalAdvance(m_text) + 2 * horizontalInset;
    return {width, heightForWidth(width)};
}

void SystemNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box = boxRect(width());
    QColor fill = tint();
    fill.setAlphaF(0.1f);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    painter.fillPath(path, fill);
    painter.setPen(tint());
    painter.drawText(box.adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset), textFlags, m_text);
}

} // namespace tessarin
