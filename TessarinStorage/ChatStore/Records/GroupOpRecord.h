#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <QByteArray>

namespace tessarin {

// One verified operation of a group's signed membership chain.
struct GroupOpRecord {
    ConversationID convID;
    qint64 epoch = 0;
    QByteArray bytes; // the serialized operation followed by its signature
    qint64 verifiedAt = 0;

    friend bool operator==(const GroupOpRecord&, const GroupOpRecord&) = default;
};

template <>
struct RecordSchema<GroupOpRecord> {
    static constexpr const char* table = "groupOp";
    static constexpr auto columns = std::tuple{
        column("convID", &GroupOpRecord::convID),
        column("epoch", &GroupOpRecord::epoch),
        column("bytes", &GroupOpRecord::bytes),
        column("verifiedAt", &GroupOpRecord::verifiedAt),
    };
    static constexpr std::array<const char*, 2> key{"convID", "epoch"};
};

} // namespace tessarin
