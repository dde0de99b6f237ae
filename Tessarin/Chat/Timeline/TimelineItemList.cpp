/*
 * Stores the rows as a queue of lists beside a queue of their start positions, which lookups
 * search by halving. The two queues change together and hold no empty list.
 */
#include "Tessarin/Chat/Timeline/TimelineItemList.h"

#include <algorithm>

namespace tessarin {

void TimelineItemList::assign(QList<TimelineItem> items)
{
    m_parts.clear();
    m_starts.clear();
    m_size = items.size();
    if (!items.isEmpty()) {
        m_parts.push_back(std::move(items));
        m_starts.push_back(0);
    }
}

void TimelineItemList::join(const TimelineItemJoin& join)
{
    // Trimming comes first because droppedFront counts the earlier items; the clamp keeps
    // removeFront from running past the last list.
    removeFront(std::clamp<qsizetype>(join.droppedFront, 0, m_size));
    if (!join.older.isEmpty()) {
        // Starts may go negative: 50 rows put before a list starting at 0 start at -50, and no
        // other start changes.
        m_starts.push_front(m_starts.empty() ? 0 : m_starts.front() - join.older.size());
        m_parts.push_front(join.older);
        m_size += join.older.size();
    }
    if (!join.newer.isEmpty()) {
        m_starts.push_back(m_starts.empty() ? 0 : m_starts.front() + m_size);
        m_parts.push_back(join.newer);
        m_size += join.newer.size();
    }
}

void TimelineItemList::removeFront(qsizetype count)
{
    m_size -= count;
    while (count > 0) {
        QList<TimelineItem>& first = m_parts.front();
        if (first.size() <= count) {
            count -= first.size();
            m_parts.pop_front();
            m_starts.pop_front();
            continue;
        }
        first.remove(0, count);
        // The start moves with the trimmed items, so offsets within this list stay right.
        m_starts.front() += count;
        count = 0;
    }
}

const TimelineItem& TimelineItemList::operator[](qsizetype row) const
{
    // With starts -50 and 0, row 60 is position 10, which is item 10 of the second list. The row
    // must exist, as an empty list has no front.
    const qsizetype at = m_starts.front() + row;
    const auto part = std::upper_bound(m_starts.cbegin(), m_starts.cend(), at) - 1;
    const size_t index = size_t(part - m_starts.cbegin());
    return m_parts[index].at(at - *part);
}

QList<TimelineItem> TimelineItemList::toList() const
{
    QList<TimelineItem> items;
    items.reserve(m_size);
    forEach([&](const TimelineItem& item) { items.append(item); });
    return items;
}

} // namespace tessarin
