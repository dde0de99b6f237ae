#include "Tessarin/Design/EstimatedLines.h"

#include <QFontMetricsF>

#include <algorithm>

namespace tessarin {

TextAdvances::TextAdvances(const QFont& font)
    : wide(std::max(1, font.pixelSize())), narrow(std::max(1.0, QFontMetricsF(font).averageCharWidth()))
{
}

qsizetype estimatedLines(const QString& text, const TextAdvances& advances, double width, qsizetype maxLines)
{
    qsizetype lines = 1;
    double x = 0;
    for (const QChar c : text) {
        // A layout neither breaks at a paragraph separator nor gives it room; the drawings break at
        // a line feed (drawn as a line separator) and a line separator.
        if (c == QChar::ParagraphSeparator)
            continue;
        const bool lineBreak = c == u'\n' || c == QChar::LineSeparator;
        const double advance = advances.of(c);
        if (lineBreak || (x > 0 && x + advance > width)) {
            if (++lines == maxLines)
                break;
            x = 0;
        }
        if (!lineBreak)
            x += advance;
    }
    return lines;
}

} // namespace tessarin
