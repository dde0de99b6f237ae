#include "Tessarin/Design/Typography.h"

#include <QStringList>

#include <cmath>

namespace tessarin::Typography {

int pointSize(Style style)
{
    switch (style) {
    case Style::title: return 22;
    case Style::title2: return 17;
    case Style::title3: return 15;
    case Style::headline:
    case Style::body: return 13;
    case Style::callout: return 12;
    case Style::subheadline: return 11;
    case Style::footnote:
    case Style::caption:
    case Style::caption2: return 10;
    }
    return 13;
}

QStringList families()
{
    // The emoji font before DejaVu Sans: that one has plain outlines of the common faces, which
    // would draw them in black and white and split the joined sequences into their parts.
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans"), QStringLiteral("Noto Color Emoji"),
            QStringLiteral("DejaVu Sans")};
}

QFont systemFont(double size, QFont::Weight weight)
{
    QFont font;
    font.setFamilies(families());
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    return font;
}

QFont font(Style style, QFont::Weight weight)
{
    return systemFont(pointSize(style), style == Style::headline && weight == QFont::Normal ? QFont::DemiBold : weight);
}

} // namespace tessarin::Typography
