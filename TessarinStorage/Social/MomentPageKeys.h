#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/Social/MomentEpochKeyRecord.h"

#include <map>
#include <utility>

namespace tessarin {

// What one fetched feed page needs of its authors, read together: each author's contact (its
// pinned signing key) and the author's key of each epoch the page names. What is not stored is
// absent.
struct MomentPageKeys {
    std::map<UserID, ContactRecord> contacts;
    std::map<std::pair<UserID, qint64>, MomentEpochKeyRecord> epochKeys;
};

} // namespace tessarin
