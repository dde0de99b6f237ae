#pragma once

#include <QtGlobal>

#include <optional>

namespace tessarin {

// What an export includes: messages of the last `days` days (all when absent) and, on request,
// the favorites.
struct HistoryScope {
    std::optional<qint64> days;
    bool includeFavorites = false;

    friend bool operator==(const HistoryScope&, const HistoryScope&) = default;
};

} // namespace tessarin
