/*
 * Keeps results in a hash for lookup and their keys in a list ordered by storing, whose front is
 * dropped first when the table is full.
 */
#include "Tessarin/Platform/Translation/LocalTextResultCache.h"

namespace tessarin {

LocalTextResultCache& LocalTextResultCache::shared()
{
    static LocalTextResultCache cache;
    return cache;
}

std::optional<QString> LocalTextResultCache::value(const QString& key) const
{
    const auto found = m_results.constFind(key);
    if (found == m_results.constEnd())
        return std::nullopt;
    return found.value();
}

void LocalTextResultCache::store(const QString& result, const QString& key)
{
    // Keeps a key in the list once. A second, older entry would reach the front early and take the
    // newer result with it.
    m_order.removeAll(key);
    m_order.append(key);
    m_results.insert(key, result);
    while (m_order.size() > capacity)
        m_results.remove(m_order.takeFirst());
}

void LocalTextResultCache::clear()
{
    m_results.clear();
    m_order.clear();
}

QString LocalTextResultCache::translationKey(const QString& target, const QString& text)
{
    return QStringLiteral("translation:") + target + QLatin1Char(':') + text;
}

} // namespace tessarin
