#include "Tessarin/Media/LocalImageMetadataCache.h"

#include <QMutexLocker>

#include <algorithm>

namespace tessarin {

LocalImageMetadataCache& LocalImageMetadataCache::shared()
{
    static LocalImageMetadataCache cache;
    return cache;
}

QString LocalImageMetadataCache::key(const LocalImageThumbnailLoader::Request& request)
{
    // The version cannot hold a newline, so no two pairs share a key.
    return request.url.toString() + QLatin1Char('\n') + request.version;
}

std::optional<QSizeF> LocalImageMetadataCache::cachedSize(const LocalImageThumbnailLoader::Request& request)
{
    QMutexLocker locker(&m_lock);
    const auto found = m_entries.find(key(request));
    if (found == m_entries.end())
        return std::nullopt;
    found->lastUse = ++m_generation;
    return found->size;
}

void LocalImageMetadataCache::store(const LocalImageThumbnailLoader::Request& request, QSizeF size)
{
    if (!size.isValid() || size.isEmpty())
        return;
    QMutexLocker locker(&m_lock);
    const QString entryKey = key(request);
    if (!m_entries.contains(entryKey) && m_entries.size() >= countLimit) {
        const auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                             [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        m_entries.erase(oldest);
    }
    m_entries.insert(entryKey, Entry{size, ++m_generation});
}

int LocalImageMetadataCache::count()
{
    QMutexLocker locker(&m_lock);
    return int(m_entries.size());
}

} // namespace tessarin
