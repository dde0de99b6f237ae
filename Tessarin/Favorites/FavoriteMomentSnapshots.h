#pragma once

#include "Tessarin/Favorites/FavoriteFilter.h"

#include <QList>

#include <atomic>
#include <optional>
#include <vector>

namespace tessarin {

class MomentFavoriteArchive;

// Names one saved moment's copy as last read: a new path or update time means reading again.
struct SnapshotKey {
    SyncItemID id;
    std::optional<QString> path;
    qint64 updatedAt = 0;
    bool operator==(const SnapshotKey&) const = default;
};

namespace FavoriteMomentSnapshots {

// The keys of the moment favorites, in the list's order.
QList<SnapshotKey> keys(const std::vector<FavoriteRecord>& favorites);
// The moment favorites, in the list's order.
std::vector<FavoriteRecord> moments(const std::vector<FavoriteRecord>& favorites);
// Reads the copies of these moments; one that cannot be read is left out. Stops (with what it
// has) once `cancelled` is set; reads files, so it runs off the main thread.
MomentSnapshotMap read(const std::vector<FavoriteRecord>& moments, const MomentFavoriteArchive& archive,
                       const std::atomic<bool>& cancelled);

} // namespace FavoriteMomentSnapshots
} // namespace tessarin
