#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <QByteArray>

namespace tessarin {

// The key of one author's moments epoch; one row of `momentEpochKey`.
struct MomentEpochKeyRecord {
    UserID ownerUserID;
    qint64 epochID = 0;
    QByteArray mek; // exactly 32 bytes; the table refuses any other length
    qint64 validFrom = 0;
    qint64 receivedAt = 0;

    friend bool operator==(const MomentEpochKeyRecord&, const MomentEpochKeyRecord&) = default;
};

template <>
struct RecordSchema<MomentEpochKeyRecord> {
    static constexpr const char* table = "momentEpochKey";
    static constexpr auto columns = std::tuple{
        column("ownerUserID", &MomentEpochKeyRecord::ownerUserID),
        column("epochID", &MomentEpochKeyRecord::epochID),
        column("mek", &MomentEpochKeyRecord::mek),
        column("validFrom", &MomentEpochKeyRecord::validFrom),
        column("receivedAt", &MomentEpochKeyRecord::receivedAt),
    };
    static constexpr std::array<const char*, 2> key{"ownerUserID", "epochID"};
};

} // namespace tessarin
