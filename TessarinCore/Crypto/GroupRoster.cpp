/*
 * Reduces an epoch and its roster to one digest by sorting a copy of the list and feeding
 * fixed-width fields to SHA-256.
 */
#include "TessarinCore/Crypto/GroupRoster.h"

#include "Platform/Crypto/Sha256.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Protocol/Proto.h"

#include <algorithm>

namespace tessarin::GroupRoster {

QByteArray hash(std::uint32_t epoch, const QList<RosterMember>& members)
{
    // Sorting works on a copy, so the caller's list keeps its order.
    QList<RosterMember> sorted = members;
    std::sort(sorted.begin(), sorted.end());
    crypto::Sha256 sha;
    sha.update(MessageCrypto::label(Proto::DS::roster));
    QByteArray epochBytes;
    bytes::appendUInt32BE(epochBytes, epoch);
    sha.update(epochBytes);
    for (const RosterMember& member : sorted) {
        sha.update(member.userID.toByteArray());
        sha.update(member.deviceID.toByteArray());
    }
    return sha.finalize();
}

} // namespace tessarin::GroupRoster
