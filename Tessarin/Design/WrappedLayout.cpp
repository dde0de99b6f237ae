/*
 * Lays wrapped text out in one go by running the incremental layout and taking its result, which
 * the caller then owns.
 */
#include "Tessarin/Design/WrappedLayout.h"

#include "Tessarin/Design/IncrementalWrappedLayout.h"

#include <cmath>

namespace tessarin {

std::unique_ptr<QTextLayout> wrappedLayout(const QString& text, const QFont& font, double width,
                                           const QList<QTextLayout::FormatRange>& formats)
{
    return IncrementalWrappedLayout(text, font, width, formats).take();
}

int wrappedHeight(const QString& text, const QFont& font, double width)
{
    // Rounded up so that the last line is not cut: 41.2 gives 42.
    return int(std::ceil(wrappedLayout(text, font, width)->boundingRect().height()));
}

} // namespace tessarin
