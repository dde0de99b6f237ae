/*
 * Decides which favorites a sidebar entry and a search query keep. filtered tests each record with
 * matchesKind first and the text second, then sorts what remains; the input list is left as it
 * was.
 */
#include "Tessarin/Favorites/FavoriteFilter.h"

#include <algorithm>

namespace tessarin::FavoriteFilter {

bool matchesKind(const FavoriteRecord& favorite, std::optional<FavoriteKind> kind, const MomentSnapshotMap& snapshots)
{
    if (!kind || favorite.kind == *kind)
        return true;
    if (favorite.kind != FavoriteKind::moment)
        return false;
    const auto snapshot = snapshots.constFind(favorite.favID);
    const bool loaded = snapshot != snapshots.constEnd();
    switch (*kind) {
    case FavoriteKind::link:
        return loaded && snapshot->link().has_value();
    case FavoriteKind::image:
        // The size check after this serves a copy that is not loaded and also one loaded without
        // media.
        if (loaded && !snapshot->media().isEmpty())
            return true;
        return favorite.sizeBytes && *favorite.sizeBytes > 0;
    // A moment does not count as text, a file or a voice message.
    default:
        return false;
    }
}

std::vector<FavoriteRecord> filtered(const std::vector<FavoriteRecord>& favorites, std::optional<FavoriteKind> kind,
                                     const QString& query, const MomentSnapshotMap& snapshots)
{
    // A query of spaces alone trims to nothing, and the text test is then skipped for every
    // favorite.
    const QString needle = query.trimmed();
    const auto holds = [&needle](const std::optional<QString>& field) {
        return field && field->contains(needle, Qt::CaseInsensitive);
    };
    std::vector<FavoriteRecord> kept;
    for (const FavoriteRecord& favorite : favorites) {
        if (!matchesKind(favorite, kind, snapshots))
            continue;
        if (!needle.isEmpty() && !holds(favorite.title) && !holds(favorite.body))
            continue;
        kept.push_back(favorite);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const FavoriteRecord& a, const FavoriteRecord& b) { return a.createdAt > b.createdAt; });
    return kept;
}

} // namespace tessarin::FavoriteFilter
