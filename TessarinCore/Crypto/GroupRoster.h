#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace tessarin {

// One device of one member of a group roster.
struct RosterMember {
    UserID userID;
    DeviceID deviceID;

    friend bool operator==(const RosterMember&, const RosterMember&) = default;
    friend auto operator<=>(const RosterMember&, const RosterMember&) = default;
};

inline size_t qHash(const RosterMember& member, size_t seed = 0) noexcept
{
    return qHashMulti(seed, member.userID, member.deviceID);
}

namespace GroupRoster {

// SHA-256 of the label, the epoch (u32 BE) and every member's user and device id, members
// sorted by user id then device id; the input order does not matter, duplicates count.
QByteArray hash(std::uint32_t epoch, const QList<RosterMember>& members);

} // namespace GroupRoster
} // namespace tessarin
