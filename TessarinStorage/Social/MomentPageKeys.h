#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/Social/MomentEpochKeyRecord.h"

#include <map>
#include <utility>

namespace tessarin {

// Which writes of contacts and moments epoch keys a store had seen: it changes with each of
// them, deletions included, and with each opening of the store.
struct MomentKeysGeneration {
    quint64 opening = 0;
    quint64 writes = 0;

    bool operator==(const MomentKeysGeneration&) const = default;
};

// What one fetched feed page needs of its authors, read together: each author's contact (its
// pinned signing key) and the author's key of each epoch the page names. What is not stored is
// absent.
struct MomentPageKeys {
    std::map<UserID, ContactRecord> contacts;
    std::map<std::pair<UserID, qint64>, MomentEpochKeyRecord> epochKeys;
    // The store's key generation these were read at: while it stands, a new read gives the same.
    MomentKeysGeneration generation;
};

} // namespace tessarin
