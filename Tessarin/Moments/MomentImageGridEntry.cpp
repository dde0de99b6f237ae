/*
 * Turns a post's image counts into a capped row of grid cells and gives each cell a stable text
 * id.
 */
#include "Tessarin/Moments/MomentImageGridEntry.h"

#include <algorithm>

namespace tessarin {

QString MomentImageGridEntry::id() const
{
    switch (kind) {
    case Kind::ready:
        // Both places are filled in one pass, so percent signs in the encoded URL are not taken
        // for markers.
        return QStringLiteral("ready:%1:%2").arg(QString::number(index), url.toString(QUrl::FullyEncoded));
    case Kind::failed:
        return QStringLiteral("failed:%1:%2").arg(QString::number(index), blobID);
    case Kind::pending:
        break;
    }
    return QStringLiteral("pending:%1").arg(index);
}

QList<MomentImageGridEntry> MomentImageGridEntry::entries(const QList<QUrl>& imagePaths, qint64 pendingImages,
                                                          const QStringList& failedImageIDs)
{
    QList<MomentImageGridEntry> cells;
    const int readyCount = int(std::min<qsizetype>(imagePaths.size(), maximumCells));
    for (int i = 0; i < readyCount; ++i)
        cells.append(ready(i, imagePaths[i]));
    // With 5 images, 3 pending and 4 failed, room is 4: pending takes 3 and failed 1. The failed
    // cell is still placed before the pending ones.
    const qint64 room = maximumCells - readyCount;
    const int pendingCount = int(std::min(room, std::max<qint64>(pendingImages, 0)));
    const int failedCount = int(std::min<qint64>(failedImageIDs.size(), room - pendingCount));
    for (int i = 0; i < failedCount; ++i)
        cells.append(failed(i, failedImageIDs[i]));
    for (int i = 0; i < pendingCount; ++i)
        cells.append(pending(i));
    return cells;
}

} // namespace tessarin
