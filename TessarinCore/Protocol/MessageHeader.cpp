/*
 * Writes, parses and queries the message header: a fixed part of Proto::headerSize bytes followed
 * by a list of type-length-value items. parse() keeps a copy of the exact input in m_raw, and
 * wireBytes() returns that copy as long as it is set, so a received header is passed on byte for
 * byte. setTLV() drops the copy, after which wireBytes() encodes from the fields. Any other code
 * that changes a field of a parsed header has to drop it too, or the change will not show in
 * wireBytes().
 */
#include "TessarinCore/Protocol/MessageHeader.h"

#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinCore/Protocol/ProtoError.h"

namespace tessarin {

namespace {
// The limit of the 16-bit length fields, used for a single value and for the whole list.
constexpr qsizetype maxListBytes = 65535;

// The caller must make sure that idSize bytes exist at the offset; parse() does so with its first
// size check.
template <typename ID>
ID idAt(QByteArrayView bytes, qsizetype offset)
{
    return ID::fromBytes(bytes.sliced(offset, Proto::idSize));
}

void appendID(QByteArray& out, const auto& id)
{
    out.append(reinterpret_cast<const char*>(id.bytes().data()), Proto::idSize);
}
} // namespace

QByteArray MessageHeader::encode() const
{
    if (senderEphemeralPub.size() != Proto::publicKeySize)
        throw ProtoError::badKeyLength(Proto::publicKeySize, senderEphemeralPub.size());
    if (flags.hasReservedBits())
        throw ProtoError::reservedFlagsSet(flags.rawValue());

    qsizetype listBytes = 0;
    for (const TLV& item : ext) {
        if (item.value.size() > maxListBytes)
            throw ProtoError::malformed(QStringLiteral("TLV 0x%1 超长").arg(int(item.type), 0, 16));
        // Each item costs a type byte and a 2-byte length besides its value: values of 4 and 32
        // bytes give 7 + 35 = 42. A lone value can therefore have at most 65532 bytes, although
        // the check above lets 65535 through.
        listBytes += 3 + item.value.size();
    }
    if (listBytes > maxListBytes)
        throw ProtoError::malformed(QStringLiteral("ext 总长超过 65535"));

    QByteArray out;
    out.reserve(Proto::headerSize + listBytes);
    // The appends up to the list length must follow the Proto::Off offsets, because parse() reads
    // each field at its offset and not in sequence.
    out.append(static_cast<char>(version));
    out.append(static_cast<char>(suite));
    out.append(static_cast<char>(Proto::rawValue(messageClass)));
    out.append(static_cast<char>(flags.rawValue()));
    appendID(out, conversationID);
    appendID(out, messageID);
    appendID(out, senderUserID);
    appendID(out, senderDeviceID);
    bytes::appendUInt64BE(out, static_cast<std::uint64_t>(sentAtMillis));
    out.append(senderEphemeralPub);
    bytes::appendUInt16BE(out, static_cast<std::uint16_t>(listBytes));
    for (const TLV& item : ext) {
        out.append(static_cast<char>(item.type));
        bytes::appendUInt16BE(out, static_cast<std::uint16_t>(item.value.size()));
        out.append(item.value);
    }
    return out;
}

QByteArray MessageHeader::wireBytes() const
{
    return m_raw ? *m_raw : encode();
}

MessageHeader MessageHeader::parse(QByteArrayView bytes)
{
    // Makes every fixed-offset read below stay inside the input, so it has to come first.
    if (bytes.size() < Proto::headerSize)
        throw ProtoError::shortHeader(bytes.size());
    const auto byteAt = [&](qsizetype offset) { return static_cast<std::uint8_t>(bytes[offset]); };
    if (byteAt(Proto::Off::version) != Proto::headerVersion)
        throw ProtoError::unsupportedVersion(byteAt(Proto::Off::version));
    if (Proto::Flags(byteAt(Proto::Off::flags)).hasReservedBits())
        throw ProtoError::reservedFlagsSet(byteAt(Proto::Off::flags));
    const auto messageClass = Proto::fromRaw<Proto::MessageClass>(byteAt(Proto::Off::messageClass));
    if (!messageClass)
        throw ProtoError::badClass(byteAt(Proto::Off::messageClass));
    const qsizetype declared = bytes::readUInt16BE(bytes, Proto::Off::extLen);
    // The list must fill the rest exactly: a declared length of 7 with 10 bytes following throws
    // extLenMismatch(7, 10).
    if (Proto::headerSize + declared != bytes.size())
        throw ProtoError::extLenMismatch(declared, bytes.size() - Proto::headerSize);

    MessageHeader header;
    header.version = Proto::headerVersion;
    header.suite = byteAt(Proto::Off::suite); // not checked here; the crypto formats decide
    header.messageClass = *messageClass;
    header.flags = Proto::Flags(byteAt(Proto::Off::flags));
    header.conversationID = idAt<ConversationID>(bytes, Proto::Off::conversationID);
    header.messageID = idAt<MessageID>(bytes, Proto::Off::messageID);
    header.senderUserID = idAt<UserID>(bytes, Proto::Off::senderUserID);
    header.senderDeviceID = idAt<DeviceID>(bytes, Proto::Off::senderDeviceID);
    header.sentAtMillis = static_cast<qint64>(bytes::readUInt64BE(bytes, Proto::Off::sentAtMillis));
    header.senderEphemeralPub = bytes::slice(bytes, Proto::Off::senderEphemeralPub, Proto::publicKeySize);
    header.ext = TLV::parseList(bytes, Proto::headerSize);
    // Set last and as a deep copy, so the header does not depend on the caller's buffer.
    header.m_raw = bytes.toByteArray();
    return header;
}

void MessageHeader::setTLV(Proto::TLVType type, const QByteArray& value)
{
    // Must happen even when the type is already present, or wireBytes() would still return the old
    // value.
    m_raw.reset();
    for (TLV& item : ext) {
        // Only the first item of the type is replaced, in its place, which is also the one
        // tlvValue() finds; a new type goes to the end of the list.
        if (item.type == Proto::rawValue(type)) {
            item.value = value;
            return;
        }
    }
    ext.append(TLV{Proto::rawValue(type), value});
}

std::optional<QByteArray> MessageHeader::tlvValue(Proto::TLVType type) const
{
    for (const TLV& item : ext) {
        if (item.type == Proto::rawValue(type))
            return item.value;
    }
    return std::nullopt;
}

// A value of the wrong length is reported like a missing one, so callers cannot tell the two
// apart. The bytes 00 00 01 02 give 258.
std::optional<std::uint32_t> MessageHeader::groupEpoch() const
{
    const auto value = tlvValue(Proto::TLVType::groupEpoch);
    if (!value || value->size() != 4)
        return std::nullopt;
    return bytes::readUInt32BE(*value, 0);
}

std::optional<QByteArray> MessageHeader::peerDirHead() const
{
    const auto value = tlvValue(Proto::TLVType::peerDirHead);
    // The length is checked here because tlvValue() returns values of any size.
    if (!value || value->size() != 32)
        return std::nullopt;
    return value;
}

} // namespace tessarin
