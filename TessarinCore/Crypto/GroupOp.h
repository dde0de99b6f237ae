#pragma once

#include "Platform/Crypto/Ed25519.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Proto.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <cstdint>

namespace tessarin {

namespace GroupChain {
struct State;
}

// One signed, hash-linked step of a group's membership chain: 80 signed bytes plus the payload,
// then the 64-byte signature.
struct GroupOp {
    static constexpr qsizetype fixedSize = 144; // signed fixed part (80) and signature (64)
    static constexpr qsizetype maxPayloadSize = 65535;

    std::uint8_t opVersion = 1;
    ConversationID convID;
    std::uint32_t epoch = 0;
    QByteArray prevHash = QByteArray(32, '\0');
    UserID actorUserID;
    qint64 at = 0; // milliseconds since 1970
    Proto::GroupOpType opType = Proto::GroupOpType::create;
    QByteArray payload;
    QByteArray sig;

    // The unsigned operation that follows a replayed state.
    static GroupOp after(const GroupChain::State& state, const UserID& actor, Proto::GroupOpType type,
                         const QByteArray& payload, const QDateTime& at);
    // The 16 bytes of each id in list order.
    static QByteArray encodeMembers(const QList<UserID>& members);

    // Throw ProtoError::malformed for a payload over 65535 bytes, which the format cannot carry.
    QByteArray signedBytes() const;
    QByteArray serialized() const;
    // SHA-256 of the serialized operation; what the next operation carries as prevHash.
    QByteArray hash() const;
    void sign(const crypto::Ed25519PrivateKey& key);
    // False for a signature that is not 64 bytes, a payload too long to encode or a bad signature.
    bool verify(const crypto::Ed25519PublicKey& key) const noexcept;

    // Throws ProtoError::truncated, extLenMismatch or malformed (unknown operation type).
    static GroupOp decode(QByteArrayView bytes);

    friend bool operator==(const GroupOp&, const GroupOp&) = default;
};

} // namespace tessarin
