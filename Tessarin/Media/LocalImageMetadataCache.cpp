/*
 * Remembers image sizes in a hash, and mirrors each entry's last-use number in an ordered map
 * whose first element is the next to be evicted. Both must change together, under the mutex.
 */
#include "Tessarin/Media/LocalImageMetadataCache.h"

#include <QMutexLocker>


namespace tessarin {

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
    touch(*found, found.key());
    return found->size;
}

// The caller holds m_lock. Numbers start at 1 and only grow, so the erase finds nothing for a new
// entry, whose lastUse is still 0.
void LocalImageMetadataCache::touch(Entry& entry, const QString& entryKey)
{
    m_byLastUse.erase(entry.lastUse);
    entry.lastUse = ++m_generation;
    m_byLastUse.emplace(entry.lastUse, entryKey);
}

void LocalImageMetadataCache::store(const LocalImageThumbnailLoader::Request& request, QSizeF size)
{
    if (!size.isValid() || size.isEmpty())
        return;
    QMutexLocker locker(&m_lock);
    const QString entryKey = key(request);
    if (const auto found = m_entries.find(entryKey); found != m_entries.end()) {
        found->size = size;
        touch(*found, entryKey);
        return;
    }
    // Reached only for a new key; updating a known one evicts nothing. At 1024 entries one goes,
    // and the insertion brings the count back to 1024.
    if (m_entries.size() >= countLimit && !m_byLastUse.empty()) {
        const auto oldest = m_byLastUse.begin();
        m_entries.remove(oldest->second);
        m_byLastUse.erase(oldest);
    }
    Entry& entry = m_entries[entryKey];
    entry.size = size;
    touch(entry, entryKey);
}

int LocalImageMetadataCache::count()
{
    QMutexLocker locker(&m_lock);
    return int(m_entries.size());
}

} // namespace tessarin
