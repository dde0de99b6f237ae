#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <QByteArray>

#include <optional>

namespace tessarin {

// What this device knows of one account-sync item: its revision, its plaintext payload, whether
// a local change waits to be pushed (dirty) and whether a pulled change is not yet applied
// (deferred). One row of `syncItemState`.
struct SyncItemState {
    qint64 domain = 0; // raw Proto::SyncDomain
    SyncItemID itemID;
    qint64 rev = 0;
    bool dirty = false;
    std::optional<QByteArray> payload;
    qint64 updatedAt = 0;
    bool deferred = false;

    friend bool operator==(const SyncItemState&, const SyncItemState&) = default;
};

template <>
struct RecordSchema<SyncItemState> {
    static constexpr const char* table = "syncItemState";
    static constexpr auto columns = std::tuple{
        column("domain", &SyncItemState::domain),
        column("itemID", &SyncItemState::itemID),
        column("rev", &SyncItemState::rev),
        column("dirty", &SyncItemState::dirty),
        column("payload", &SyncItemState::payload),
        column("updatedAt", &SyncItemState::updatedAt),
        column("deferred", &SyncItemState::deferred),
    };
    static constexpr std::array<const char*, 2> key{"domain", "itemID"};
};

} // namespace tessarin
