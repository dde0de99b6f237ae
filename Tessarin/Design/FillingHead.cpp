#include "Tessarin/Design/FillingHead.h"

#include "Tessarin/Design/TextHead.h"

#include <algorithm>
#include <cmath>

namespace tessarin {

namespace {

qsizetype lengthFilling(double width, double averageCharacter)
{
    return qsizetype(std::max(width, 0.0) / std::max(averageCharacter, 1.0)) + headMargin;
}

template<typename Metrics, typename Number>
Number advanceOfHeadUpTo(const Metrics& metrics, const QString& text, Number limit)
{
    Number advance = 0;
    const Number beyond = limit + Number(metrics.height());
    tryHeads(linePreview(text), lengthFilling(double(beyond), double(metrics.averageCharWidth())) * 2,
             [&](const QString& head, bool whole) {
                 advance = metrics.horizontalAdvance(head);
                 return whole || advance >= beyond;
             });
    return advance;
}

} // namespace

void tryHeads(const QString& text, qsizetype firstLength, const std::function<bool(const QString& head, bool whole)>& tryHead)
{
    for (qsizetype length = std::max<qsizetype>(firstLength, 1);; length *= 2) {
        if (length >= text.size()) {
            tryHead(text, true);
            return;
        }
        const QString head = textHead(text, length);
        if (tryHead(head, head.size() == text.size()))
            return;
    }
}

QString elidedLine(const QFontMetrics& metrics, const QString& text, int width)
{
    QString elided;
    tryHeads(linePreview(text), lengthFilling(width, metrics.averageCharWidth()) * 2, [&](const QString& head, bool whole) {
        elided = metrics.elidedText(head, Qt::ElideRight, width);
        // A head that ends well after the cut shows what the whole text shows.
        return whole || elided.size() + headMargin <= head.size();
    });
    return elided;
}

int advanceUpTo(const QFontMetrics& metrics, const QString& text, int limit)
{
    return advanceOfHeadUpTo(metrics, text, limit);
}

double advanceUpTo(const QFontMetricsF& metrics, const QString& text, double limit)
{
    return advanceOfHeadUpTo(metrics, text, limit);
}

} // namespace tessarin
