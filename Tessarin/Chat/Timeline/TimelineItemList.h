#pragma once

#include "Tessarin/Chat/Timeline/TimelineInputs.h"

#include <QList>

#include <deque>

namespace tessarin {

// The timeline's items, one a row, kept as the lists they were handed over in: a whole list is
// taken as it is and a page joined at either end is held as a list of its own, so neither moves
// the items already held (a single list grown at its front moves every item whenever its room
// there runs out: 22 ms at 100,000 rows).
class TimelineItemList {
public:
    void assign(QList<TimelineItem> items);
    // Drops the join's first rows, then puts its rows in front and after.
    void join(const TimelineItemJoin& join);
    qsizetype size() const { return m_size; }
    const TimelineItem& operator[](qsizetype row) const;
    QList<TimelineItem> toList() const;
    // Calls `visit(item)` for every item in order.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (const QList<TimelineItem>& part : m_parts) {
            for (const TimelineItem& item : part)
                visit(item);
        }
    }

private:
    void removeFront(qsizetype count);

    std::deque<QList<TimelineItem>> m_parts; // none empty
    // Where each part starts, on a scale whose origin moves with what is put in front: the row of
    // a part's first item is its start less the first part's.
    std::deque<qsizetype> m_starts;
    qsizetype m_size = 0;
};

} // namespace tessarin
