/*
 * Holds one membership row and its mapping to the groupMember table. Leaving is recorded as an
 * epoch on the row, so a former member can still be represented.
 */
#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <optional>

namespace tessarin {

// One user's membership of a group, as last derived from the group's operation chain.
struct GroupMemberRecord {
    ConversationID convID;
    UserID userID;
    qint64 joinedEpoch = 0;
    std::optional<qint64> leftEpoch; // absent while a member
    bool isAdmin = false;

    // Tests presence, not value: a leftEpoch of 0 still means the user has left.
    bool isActive() const { return !leftEpoch.has_value(); }
    friend bool operator==(const GroupMemberRecord&, const GroupMemberRecord&) = default;
};

template <>
struct RecordSchema<GroupMemberRecord> {
    static constexpr const char* table = "groupMember";
    static constexpr auto columns = std::tuple{
        column("convID", &GroupMemberRecord::convID),
        column("userID", &GroupMemberRecord::userID),
        column("joinedEpoch", &GroupMemberRecord::joinedEpoch),
        column("leftEpoch", &GroupMemberRecord::leftEpoch),
        column("isAdmin", &GroupMemberRecord::isAdmin),
    };
    // A user may be in several groups and a group has several users, so only the pair identifies a
    // row.
    static constexpr std::array<const char*, 2> key{"convID", "userID"};
};

} // namespace tessarin
