#pragma once

#include "TessarinStorage/Social/FavoriteRecord.h"
#include "TessarinStorage/Social/MomentFavoriteSnapshot.h"

#include <QHash>

#include <optional>
#include <vector>

namespace tessarin {

// The loaded saved copies of moment favorites, by favorite id.
using MomentSnapshotMap = QHash<SyncItemID, MomentFavoriteSnapshot>;

namespace FavoriteFilter {

// Whether a favorite belongs under a sidebar entry. A saved moment also counts as a link when
// its copy holds one, and as a picture when its copy has media (or, unread, a saved size).
bool matchesKind(const FavoriteRecord& favorite, std::optional<FavoriteKind> kind, const MomentSnapshotMap& snapshots);

// The favorites of an entry whose title or body holds the trimmed query (letter case ignored),
// newest first; equal times keep their order.
std::vector<FavoriteRecord> filtered(const std::vector<FavoriteRecord>& favorites, std::optional<FavoriteKind> kind,
                                     const QString& query, const MomentSnapshotMap& snapshots);

} // namespace FavoriteFilter
} // namespace tessarin
