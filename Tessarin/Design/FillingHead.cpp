#include "Tessarin/Design/FillingHead.h"

#include "Tessarin/Design/LineBreaks.h"
#include "Tessarin/Design/TextHead.h"

#include <algorithm>
#include <cmath>

namespace tessarin {

namespace {

// How much of a text's start is measured to guess its letters' width, in what shaping it costs:
// 64 letters, or three emoji rather than 32 (a colour emoji is loaded again at every shaping, and
// the sample of a name of emoji took as long as the elided line it was for).
constexpr qsizetype sampleCost = 64;

template<typename Metrics>
qsizetype lengthFromSample(const Metrics& metrics, const QString& text, double width)
{
    const QString sample = textHead(text, unitsWithinCost(text, sampleCost));
    const double advance = double(metrics.horizontalAdvance(sample));
    if (advance <= 0)
        return text.size();
    // A quarter more than the sample's letters would need, for narrower ones further on.
    return qsizetype(std::ceil(std::max(width, 1.0) / advance * double(sample.size()) * 1.25)) + headMargin;
}

template<typename Metrics, typename Number>
Number advanceOfHeadUpTo(const Metrics& metrics, const QString& text, Number limit)
{
    Number advance = 0;
    const Number beyond = limit + Number(metrics.height());
    const QString preview = linePreview(text);
    tryHeads(preview, lengthFromSample(metrics, preview, double(beyond)), [&](const QString& head, bool whole) {
        advance = metrics.horizontalAdvance(head);
        return whole || advance >= beyond;
    });
    return advance;
}

template<typename Metrics, typename Number>
QString elidedHeadOf(const Metrics& metrics, const QString& text, Number width)
{
    QString elided;
    tryHeads(text, lengthFromSample(metrics, text, double(width)), [&](const QString& head, bool whole) {
        elided = metrics.elidedText(head, Qt::ElideRight, width);
        // A head that ends well after the cut shows what the whole text shows.
        return whole || elided.size() + headMargin <= head.size();
    });
    return elided;
}

template<typename Metrics, typename Number>
QString elidedLineOf(const Metrics& metrics, const QString& text, Number width)
{
    // One line: Qt's single-line drawing turns only a line feed into a space, and a line
    // separator stacked the rest of a name on a line the row has no room for.
    return elidedHeadOf(metrics, withoutLineBreaks(linePreview(text)), width);
}

} // namespace

qsizetype lengthFilling(const QFontMetrics& metrics, const QString& text, double width)
{
    return lengthFromSample(metrics, text, width);
}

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
    return elidedLineOf(metrics, text, width);
}

QString elidedLine(const QFontMetricsF& metrics, const QString& text, double width)
{
    return elidedLineOf(metrics, text, width);
}

QString elidedRight(const QFontMetricsF& metrics, const QString& text, double width)
{
    return elidedHeadOf(metrics, text, width);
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
