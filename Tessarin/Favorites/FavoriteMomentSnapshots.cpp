/*
 * Filters the moment favorites out of a mixed list and loads their archived copies into a map by
 * favorite ID. Both filters use the same test and order, so the keys line up one to one with the
 * records handed to the reading step.
 */
#include "Tessarin/Favorites/FavoriteMomentSnapshots.h"

#include "TessarinKit/Moments/MomentFavoriteArchive.h"

namespace tessarin::FavoriteMomentSnapshots {

QList<SnapshotKey> keys(const std::vector<FavoriteRecord>& favorites)
{
    QList<SnapshotKey> keys;
    for (const FavoriteRecord& favorite : favorites) {
        if (favorite.kind == FavoriteKind::moment)
            keys.append({favorite.favID, favorite.localPath, favorite.updatedAt});
    }
    return keys;
}

std::vector<FavoriteRecord> moments(const std::vector<FavoriteRecord>& favorites)
{
    std::vector<FavoriteRecord> kept;
    for (const FavoriteRecord& favorite : favorites) {
        if (favorite.kind == FavoriteKind::moment)
            kept.push_back(favorite);
    }
    return kept;
}

MomentSnapshotMap read(const std::vector<FavoriteRecord>& moments, const MomentFavoriteArchive& archive,
                       const std::atomic<bool>& cancelled)
{
    MomentSnapshotMap snapshots;
    for (const FavoriteRecord& favorite : moments) {
        // Tested once per record: a load already under way finishes, and its snapshot is kept.
        if (cancelled.load())
            break;
        // A moment without a path gets no entry, just like one whose load throws.
        if (!favorite.localPath)
            continue;
        try {
            snapshots.insert(favorite.favID, archive.loadSnapshot(*favorite.localPath));
        } catch (const std::exception&) {
            // An unreadable copy is only left out: the row falls back to its icon.
        }
    }
    return snapshots;
}

} // namespace tessarin::FavoriteMomentSnapshots
