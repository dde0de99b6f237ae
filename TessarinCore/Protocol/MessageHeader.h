#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinCore/Protocol/TLV.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace tessarin {

// The fixed 110-byte big-endian header of every message, followed by its extensions. Its
// exact bytes are signed and bound into key derivations, so a parsed header keeps the bytes
// it arrived in and wireBytes() hands them out unchanged.
class MessageHeader {
public:
    std::uint8_t version = Proto::headerVersion;
    std::uint8_t suite = Proto::rawValue(Proto::Suite::v1);
    Proto::MessageClass messageClass = Proto::MessageClass::persistent;
    Proto::Flags flags;
    ConversationID conversationID;
    MessageID messageID;
    UserID senderUserID;
    DeviceID senderDeviceID;
    qint64 sentAtMillis = 0;
    QByteArray senderEphemeralPub; // 32 bytes
    QList<TLV> ext;

    // The canonical bytes. Throws ProtoError for a bad key length, reserved flags or
    // extensions over their limits.
    QByteArray encode() const;
    // The received bytes when parsed and not changed through setTLV, else a fresh encoding.
    QByteArray wireBytes() const;
    static MessageHeader parse(QByteArrayView bytes);
    const std::optional<QByteArray>& raw() const { return m_raw; }

    // Replaces the first item of that type or appends one; forgets the received bytes.
    void setTLV(Proto::TLVType type, const QByteArray& value);
    std::optional<QByteArray> tlvValue(Proto::TLVType type) const;
    std::optional<std::uint32_t> groupEpoch() const;
    std::optional<QByteArray> peerDirHead() const;

    friend bool operator==(const MessageHeader&, const MessageHeader&) = default;

private:
    std::optional<QByteArray> m_raw;
};

} // namespace tessarin
