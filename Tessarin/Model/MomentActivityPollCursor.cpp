/*
 * Hands out ids in rotating batches: with 5 ids, limit 2 and offset 4, it takes indexes 4 and 0
 * and leaves offset 1.
 */
#include "Tessarin/Model/MomentActivityPollCursor.h"

#include <algorithm>

namespace tessarin {

QList<PostID> MomentActivityPollCursor::nextBatch(const QList<PostID>& ids, qint64 limit)
{
    const qint64 count = ids.size();
    if (count == 0 || limit < 1) {
        offset = 0;
        return {};
    }
    const qint64 take = std::min(count, limit);
    // The list may have shrunk since the last call.
    const qint64 start = offset % count;
    QList<PostID> batch;
    batch.reserve(take);
    for (qint64 i = 0; i < take; ++i)
        batch.append(ids[(start + i) % count]);
    offset = (start + take) % count;
    return batch;
}

} // namespace tessarin
