/*
 * Draws a single line of text shortened to the room it has. The size hints ask for the full width
 * up to a limit but allow shrinking to the margins, and each paint elides the text again for the
 * current width.
 */
#include "Tessarin/Design/ElidedLineLabel.h"

#include "Tessarin/Design/FillingHead.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessarin {

ElidedLineLabel::ElidedLineLabel(const QString& text, const QFont& font, const ColorToken& token)
    : TokenLabel(text, font, token)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidedLineLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // Rounded up: a width rounded down would cut the text's last letter for the ellipsis.
    const double advance = advanceUpTo(QFontMetricsF(font()), text(), double(widestLabelHint));
    // An advance of 80.2 asks for 82 points and the margins: 81 from rounding up and one to spare.
    return {std::min(int(std::ceil(advance)) + 1, widestLabelHint) + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

QSize ElidedLineLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), fontMetrics().height() + margins.top() + margins.bottom()};
}

QString ElidedLineLabel::shownText() const
{
    return elidedLine(fontMetrics(), text(), contentsRect().width());
}

void ElidedLineLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // The label's horizontal alignment is kept, while its vertical one is replaced by centring.
    painter.drawText(contentsRect(), int(alignment() & ~Qt::AlignVertical_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownText());
}

} // namespace tessarin
