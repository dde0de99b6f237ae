/*
 * Builds painter paths from icon elements and keeps parsed path data in one process-wide cache, so
 * repeated use does not parse the text again.
 */
#include "Tessarin/Design/IconElement.h"

#include "Tessarin/Design/SVGPath.h"

namespace tessarin {

QPainterPath IconElement::resolvedPath() const
{
    QPainterPath p;
    switch (kind) {
    case Kind::path:
    case Kind::fillPath:
        return PathCache::shared().path(data);
    case Kind::circle:
    case Kind::fillCircle:
        p.addEllipse(QRectF(x - radius, y - radius, 2 * radius, 2 * radius));
        return p;
    case Kind::rect:
    case Kind::fillRect:
        if (radius > 0)
            p.addRoundedRect(QRectF(x, y, width, height), radius, radius);
        else
            p.addRect(QRectF(x, y, width, height));
        return p;
    }
    return p;
}

// The icon metrics build their cache key from this text, so a new field that changes the shape
// must be added here too.
QString IconElement::description() const
{
    return QStringLiteral("%1(%2;%3;%4,%5,%6,%7,%8)")
        .arg(int(kind))
        .arg(data)
        .arg(int(evenOdd))
        .arg(x)
        .arg(y)
        .arg(width)
        .arg(height)
        .arg(radius);
}

PathCache& PathCache::shared()
{
    static PathCache cache;
    return cache;
}

QPainterPath PathCache::path(const QString& data)
{
    // Held while parsing as well, so two threads asking for the same text parse it once.
    std::lock_guard guard(m_lock);
    auto it = m_storage.find(data);
    if (it == m_storage.end())
        it = m_storage.emplace(data, SVGPath::parse(data)).first;
    return it->second;
}

} // namespace tessarin
