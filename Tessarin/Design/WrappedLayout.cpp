#include "Tessarin/Design/WrappedLayout.h"

#include "Tessarin/Design/LineBreaks.h"

#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tessarin {

std::unique_ptr<QTextLayout> wrappedLayout(const QString& text, const QFont& font, double width,
                                           const QList<QTextLayout::FormatRange>& formats)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(wrapModeFor(text));
    layout->setTextOption(option);
    // Kept for painting: without its glyphs each paint shapes the text again (and Qt reloads a
    // colour emoji's bitmap at every shaping).
    layout->setCacheEnabled(true);
    if (!formats.isEmpty())
        layout->setFormats(formats);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max(width, 1.0));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

int wrappedHeight(const QString& text, const QFont& font, double width)
{
    return int(std::ceil(wrappedLayout(text, font, width)->boundingRect().height()));
}

} // namespace tessarin
