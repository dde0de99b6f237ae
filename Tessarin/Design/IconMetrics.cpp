/*
 * Measures the united outline of a glyph and derives a scale and a centre from it, caching results
 * under a text key built from the elements and the stroke width.
 */
#include "Tessarin/Design/IconMetrics.h"

#include <QHash>
#include <QPainterPathStroker>
#include <QStringList>

#include <algorithm>
#include <mutex>

namespace tessarin::IconMetrics {

namespace {
struct Cache {
    std::mutex lock;
    QHash<QString, Metrics> entries;
};

Cache& cache()
{
    static Cache shared;
    return shared;
}

QString cacheKey(const IconGlyph& glyph)
{
    QStringList parts;
    for (const IconElement& element : glyph.elements)
        parts.append(element.description());
    return parts.join(QLatin1Char('|')) + QStringLiteral("#") + QString::number(glyph.strokeWidth);
}
} // namespace

double scaleForExtent(double extent)
{
    if (extent < 12)
        return 1;
    // An extent of 20 gives 0.9, while 12 would give 1.5 and is held at 1.3.
    return std::min(18.0 / extent, 1.3);
}

QRectF bounds(const IconGlyph& glyph)
{
    QPainterPathStroker stroker;
    stroker.setWidth(glyph.strokeWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    QRectF united;
    for (const IconElement& element : glyph.elements) {
        const QPainterPath path = element.resolvedPath();
        // An outline element reaches half a stroke beyond its path, so its box is taken from the
        // stroked shape.
        const QRectF box = element.filled() ? path.boundingRect() : stroker.createStroke(path).boundingRect();
        united = united.isNull() ? box : united.united(box);
    }
    return united;
}

Metrics metrics(const IconGlyph& glyph)
{
    const QString key = cacheKey(glyph);
    Cache& shared = cache();
    {
        // The lock is released while measuring, so two threads may compute the same glyph; the
        // later insert replaces an equal value.
        std::lock_guard guard(shared.lock);
        const auto it = shared.entries.constFind(key);
        if (it != shared.entries.constEnd())
            return *it;
    }
    Metrics result;
    const QRectF box = bounds(glyph);
    // An empty glyph keeps the defaults, scale 1 around (12, 12).
    if (!glyph.elements.isEmpty() && !box.isNull()) {
        result.scale = scaleForExtent(std::max(box.width(), box.height()));
        result.center = box.center();
    }
    std::lock_guard guard(shared.lock);
    shared.entries.insert(key, result);
    return result;
}

} // namespace tessarin::IconMetrics
