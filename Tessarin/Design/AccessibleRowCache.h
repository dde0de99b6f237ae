#pragma once

#include <QAccessible>

#include <functional>
#include <vector>

namespace tessarin {

// The accessibility interfaces of a painted list's rows, by row: each made on first request and
// kept while the rows stay as they are. Qt owns a registered interface until told to let it go,
// so the rows' owner clears the cache when its rows change, and the cache clears itself when it goes.
class AccessibleRowCache {
public:
    AccessibleRowCache() = default;
    AccessibleRowCache(const AccessibleRowCache&) = delete;
    AccessibleRowCache& operator=(const AccessibleRowCache&) = delete;
    ~AccessibleRowCache() { clear(); }

    // The interface of row `index` of `count` rows, made by `make` on first request; null for no
    // such row.
    QAccessibleInterface* row(int index, int count, const std::function<QAccessibleInterface*()>& make);
    void clear();

private:
    std::vector<QAccessible::Id> m_ids;
};

} // namespace tessarin
