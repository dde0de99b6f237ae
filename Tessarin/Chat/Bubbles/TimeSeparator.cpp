/*
 * Shows one line of time text centred between messages. The label is formatted anew for each size
 * hint and each paint, so its wording follows the current time, while the height depends on the
 * font alone.
 */
#include "Tessarin/Chat/Bubbles/TimeSeparator.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QPainter>

namespace tessarin {

namespace {
constexpr int verticalPadding = 8;
}

TimeSeparator::TimeSeparator(QDateTime date, QWidget* parent) : QWidget(parent), m_date(std::move(date))
{
    setFont(Typography::font(Typography::Style::caption2));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TimeSeparator::setDate(QDateTime date)
{
    if (date == m_date)
        return;
    m_date = std::move(date);
    // The new label can be wider or narrower, so the layout is told as well as the painter.
    updateGeometry();
    update();
}

QString TimeSeparator::label(const QDateTime& now) const
{
    return DesignTokens::messageTimestamp(m_date, now);
}

int TimeSeparator::heightForWidth(int) const
{
    return fontMetrics().height() + 2 * verticalPadding;
}

QSize TimeSeparator::sizeHint() const
{
    // Any width does here, since heightForWidth ignores its argument.
    return {fontMetrics().horizontalAdvance(label()), heightForWidth(0)};
}

void TimeSeparator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(DesignTokens::secondaryLabel().in(this));
    painter.drawText(rect().adjusted(0, verticalPadding, 0, -verticalPadding), Qt::AlignCenter, label());
}

} // namespace tessarin
