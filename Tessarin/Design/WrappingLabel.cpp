/*
 * Draws a label's text broken at the label's width and tells the layout how high those lines are.
 * Measuring and painting both break the text through linesAt, at the width inside the contents
 * margins, and give each line one lineSpacing, so the height asked for fits the lines drawn. No
 * lines are kept: each height query and each repaint wraps the text again.
 */
#include "Tessarin/Design/WrappingLabel.h"

#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/WrappedLines.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessarin {

WrappingLabel::WrappingLabel(const QString& text, const QFont& font, const ColorToken& token)
    : TokenLabel(text, font, token)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList WrappingLabel::linesAt(int textWidth) const
{
    // Margins can take up the whole width or more; the text is then wrapped at 1.
    return wrappedLines(text(), font(), std::max(1, textWidth), {.keepLineBreaks = true});
}

int WrappingLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // A text that gives no lines still takes the height of one.
    const qsizetype lines = std::max<qsizetype>(1, linesAt(width - margins.left() - margins.right()).size());
    return int(lines) * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

QSize WrappingLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    double widest = 0;
    for (const QString& line : text().split(QLatin1Char('\n')))
        widest = std::max(widest, advanceUpTo(QFontMetricsF(font()), line, double(widestLabelHint)));
    // Below the cap, a widest line of 80.2 gives 81 + 1 = 82 plus the margins, which
    // heightForWidth takes off again before wrapping.
    const int width = std::min(int(std::ceil(widest)) + 1, widestLabelHint) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {1 + margins.left() + margins.right(), fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
}

QStringList WrappingLabel::shownLines() const
{
    return linesAt(contentsRect().width());
}

void WrappingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const int spacing = fontMetrics().lineSpacing();
    // Only the horizontal alignment counts: lines stack from the top of the contents.
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    int top = area.top();
    for (const QString& line : shownLines()) {
        painter.drawText(QRect(area.left(), top, area.width(), spacing), horizontal | Qt::AlignVCenter | Qt::TextSingleLine,
                         line);
        top += spacing;
    }
}

} // namespace tessarin
