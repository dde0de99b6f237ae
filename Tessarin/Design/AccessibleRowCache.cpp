/*
 * Keeps one Qt accessibility id per row, with 0 for a row not yet made, so the factory runs only
 * while a row's slot is empty and later requests resolve the stored id.
 */
#include "Tessarin/Design/AccessibleRowCache.h"

namespace tessarin {

QAccessibleInterface* AccessibleRowCache::row(int index, int count, const std::function<QAccessibleInterface*()>& make)
{
    if (index < 0 || index >= count)
        return nullptr;
    if (m_ids.size() != size_t(count))
        m_ids.assign(size_t(count), 0);
    QAccessible::Id& id = m_ids[size_t(index)];
    if (!id)
        id = QAccessible::registerAccessibleInterface(make());
    return QAccessible::accessibleInterface(id);
}

void AccessibleRowCache::clear()
{
    // Slots still at 0 were not requested and have nothing registered to delete.
    for (QAccessible::Id id : m_ids)
        if (id)
            QAccessible::deleteAccessibleInterface(id);
    m_ids.clear();
}

} // namespace tessarin
