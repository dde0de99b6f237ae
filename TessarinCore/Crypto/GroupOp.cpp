/*
 * Builds, signs, encodes and decodes the linked operations of a group's chain. after() fills an
 * unsigned operation from a replayed state and sign() then adds the signature; serialized() and
 * hash() both include it, so they have their final values only after signing. decode() reads the
 * same layout back and checks its form, leaving the signature to verify().
 */
#include "TessarinCore/Crypto/GroupOp.h"

#include "Platform/Crypto/Sha256.h"
#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Protocol/ByteReader.h"
#include "TessarinCore/Protocol/ProtoError.h"


namespace tessarin {

GroupOp GroupOp::after(const GroupChain::State& state, const UserID& actor, Proto::GroupOpType type,
                       const QByteArray& payload, const QDateTime& at)
{
    GroupOp op;
    op.convID = state.convID;
    op.epoch = std::uint32_t(state.nextEpoch());
    op.prevHash = state.headHash;
    op.actorUserID = actor;
    op.at = at.toMSecsSinceEpoch();
    op.opType = type;
    op.payload = payload;
    return op;
}

QByteArray GroupOp::encodeMembers(const QList<UserID>& members)
{
    QByteArray out;
    out.reserve(members.size() * 16);
    for (const UserID& member : members)
        out.append(member.toByteArray());
    return out;
}

QByteArray GroupOp::signedBytes() const
{
    // The length travels as a 16-bit number, so a payload of 65536 bytes would be written as
    // length 0.
    if (payload.size() > maxPayloadSize)
        throw ProtoError::malformed(QStringLiteral("群操作载荷超过 65535 字节"));
    QByteArray out;
    out.reserve(payload.size() + 80);
    out.append(char(opVersion));
    out.append(convID.toByteArray());
    bytes::appendUInt32BE(out, epoch);
    out.append(prevHash);
    out.append(actorUserID.toByteArray());
    bytes::appendUInt64BE(out, std::uint64_t(at));
    out.append(char(Proto::rawValue(opType)));
    bytes::appendUInt16BE(out, std::uint16_t(payload.size()));
    out.append(payload);
    return out;
}

QByteArray GroupOp::serialized() const { return signedBytes() + sig; }

QByteArray GroupOp::hash() const { return crypto::Sha256::hash(serialized()); }

void GroupOp::sign(const crypto::Ed25519PrivateKey& key)
{
    // The label is signed but not serialized, so verify() has to prepend the same one.
    sig = key.sign(MessageCrypto::label(Proto::DS::groupOp).toByteArray() + signedBytes());
}

bool GroupOp::verify(const crypto::Ed25519PublicKey& key) const noexcept
{
    if (sig.size() != Proto::signatureSize)
        return false;
    // signedBytes() throws for an oversized payload, and an exception leaving a noexcept function
    // would end the program.
    try {
        return key.verify(sig, MessageCrypto::label(Proto::DS::groupOp).toByteArray() + signedBytes());
    } catch (...) {
        return false;
    }
}

GroupOp GroupOp::decode(QByteArrayView bytes)
{
    if (bytes.size() < fixedSize)
        throw ProtoError::truncated();
    // The length follows 1 + 16 + 4 + 32 + 16 + 8 + 1 = 78 bytes. A payload of two member ids is
    // 32 bytes, so the whole must be exactly 176.
    const std::uint16_t payloadSize = bytes::readUInt16BE(bytes, 78);
    if (bytes.size() != fixedSize + payloadSize)
        throw ProtoError::extLenMismatch(payloadSize, bytes.size() - fixedSize);
    const std::uint8_t typeByte = std::uint8_t(bytes[77]);
    const auto type = Proto::fromRaw<Proto::GroupOpType>(typeByte);
    if (!type)
        throw ProtoError::malformed(QStringLiteral("未知的群操作类型 %1").arg(typeByte));
    ByteReader reader(bytes);
    GroupOp op;
    op.opVersion = reader.readUInt8();
    op.convID = ConversationID::fromBytes(reader.read(16));
    op.epoch = reader.readUInt32();
    op.prevHash = reader.read(32);
    op.actorUserID = UserID::fromBytes(reader.read(16));
    op.at = qint64(reader.readUInt64());
    // Type and length were already taken from their offsets; these reads just move the reader past
    // them.
    reader.readUInt8();
    op.opType = *type;
    reader.readUInt16();
    op.payload = reader.read(payloadSize);
    op.sig = reader.read(64);
    return op;
}

} // namespace tessarin
