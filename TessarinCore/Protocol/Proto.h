/*
 * Gives encoders and decoders one shared set of wire values: enums with fixed byte values, the
 * header flag set, field offsets, sizes and domain labels. A received byte becomes an enum case
 * through fromRaw, which checks it against that enum's entry in detail::RawRange before casting;
 * rawValue goes the other way. Flags follows a different path: it accepts whatever byte it is
 * given and leaves it to the caller to ask hasReservedBits. Apart from the one-byte Flags value,
 * there are only constants and stateless helpers.
 */
#pragma once

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

// Constants every device of the service must agree on.
namespace tessarin::Proto {

// The explicit numbers here and in the enums below are the bytes that travel, so renumbering a
// case changes the format for every peer.
enum class Suite : std::uint8_t { v1 = 1 };
enum class MessageClass : std::uint8_t { persistent = 0, ephemeral = 1 };
enum class TLVType : std::uint8_t { groupEpoch = 1, groupRosterHash = 2, momentsEpoch = 3, peerDirHead = 4, replyToMsgID = 5 };
enum class Platform : std::uint8_t { iOS = 1, macOS = 2, windows = 3, android = 4 };
enum class GroupOpType : std::uint8_t {
    create = 1,
    addMember = 2,
    removeMember = 3,
    setAdmin = 4,
    unsetAdmin = 5,
    setName = 6,
    setAvatar = 7,
    leave = 8,
};
enum class SyncDomain : std::uint8_t { conversation = 1, contact = 2, favorite = 3, deviceName = 4, settings = 5 };

namespace detail {
// Left undefined on purpose of the check: calling fromRaw with an enum that has no specialization
// fails to compile.
template <typename E> struct RawRange;
// Must follow the enum above. A case added there but not here is turned away by fromRaw, and
// because only the two ends are compared, the values have to stay contiguous; a gap would be cast
// to a value with no name.
template <> struct RawRange<Suite> { static constexpr int first = 1, last = 1; };
template <> struct RawRange<MessageClass> { static constexpr int first = 0, last = 1; };
template <> struct RawRange<TLVType> { static constexpr int first = 1, last = 5; };
template <> struct RawRange<Platform> { static constexpr int first = 1, last = 4; };
template <> struct RawRange<GroupOpType> { static constexpr int first = 1, last = 8; };
template <> struct RawRange<SyncDomain> { static constexpr int first = 1, last = 5; };
} // namespace detail

// The case of a wire byte, or nothing for a value the protocol does not define.
template <typename E>
constexpr std::optional<E> fromRaw(std::uint8_t raw)
{
    // For Platform, 4 gives android while 0 and 5 give nothing. MessageClass starts at 0, so there
    // a zero byte is a valid case, persistent.
    if (raw < detail::RawRange<E>::first || raw > detail::RawRange<E>::last)
        return std::nullopt;
    return static_cast<E>(raw);
}

template <typename E>
constexpr std::uint8_t rawValue(E value)
{
    return static_cast<std::uint8_t>(value);
}

// Header flag bits. Any byte is representable so that decoders can test the reserved bits.
class Flags {
public:
    // Only declared here, since Flags is still incomplete inside its own body; the constexpr
    // definitions follow the class.
    static const Flags pushPart;   // the envelope carries a sealed notification preview
    static const Flags unassigned02;
    static const Flags group;      // a group message
    static const Flags unassigned08;
    // The upper four bits. The two unassigned flags lie in the lower half and are not reported as
    // reserved: 0x0A passes hasReservedBits as false, 0x10 as true.
    static constexpr std::uint8_t reservedMask = 0xF0;

    constexpr Flags() = default;
    // Explicit, so that a plain number never turns into a flag set unnoticed.
    constexpr explicit Flags(std::uint8_t raw) : m_raw(raw) {}
    // The union of the members: {pushPart, group} gives 0x05.
    constexpr Flags(std::initializer_list<Flags> members)
    {
        for (Flags member : members)
            m_raw |= member.m_raw;
    }

    constexpr std::uint8_t rawValue() const { return m_raw; }
    constexpr bool isEmpty() const { return m_raw == 0; }
    // Every bit of other has to be present: 0x05 contains 0x04, but 0x04 does not contain 0x05. An
    // empty other is contained in any set.
    constexpr bool contains(Flags other) const { return (m_raw & other.m_raw) == other.m_raw; }
    constexpr bool isSubset(Flags of) const { return (m_raw & of.m_raw) == m_raw; }
    constexpr bool isDisjoint(Flags with) const { return (m_raw & with.m_raw) == 0; }
    constexpr bool hasReservedBits() const { return (m_raw & reservedMask) != 0; }
    constexpr void insert(Flags other) { m_raw |= other.m_raw; }
    // The complement is computed as an int, so the cast cuts it back to eight bits: removing 0x04
    // from 0x05 masks with 0xFB and leaves 0x01.
    constexpr void remove(Flags other) { m_raw &= static_cast<std::uint8_t>(~other.m_raw); }

    friend constexpr Flags operator|(Flags a, Flags b) { return Flags(static_cast<std::uint8_t>(a.m_raw | b.m_raw)); }
    friend constexpr Flags operator&(Flags a, Flags b) { return Flags(static_cast<std::uint8_t>(a.m_raw & b.m_raw)); }
    friend constexpr Flags operator^(Flags a, Flags b) { return Flags(static_cast<std::uint8_t>(a.m_raw ^ b.m_raw)); }
    friend constexpr bool operator==(Flags, Flags) = default;

private:
    std::uint8_t m_raw = 0;
};

// A std::uint8_t does not convert implicitly to Flags, so these braces select the byte constructor
// and not the list one.
inline constexpr Flags Flags::pushPart{std::uint8_t{0x01}};
inline constexpr Flags Flags::unassigned02{std::uint8_t{0x02}};
inline constexpr Flags Flags::group{std::uint8_t{0x04}};
inline constexpr Flags Flags::unassigned08{std::uint8_t{0x08}};

// Byte offsets of the fixed message header fields.
namespace Off {
// Each offset is the previous one plus the size of the field there. The four 16-byte ids lead from
// 4 to 68, the 8-byte time to 76 and the 32-byte key to 108; the two bytes left make up
// headerSize, 110.
inline constexpr int version = 0;
inline constexpr int suite = 1;
inline constexpr int messageClass = 2;
inline constexpr int flags = 3;
inline constexpr int conversationID = 4;
inline constexpr int messageID = 20;
inline constexpr int senderUserID = 36;
inline constexpr int senderDeviceID = 52;
inline constexpr int sentAtMillis = 68;
inline constexpr int senderEphemeralPub = 76;
inline constexpr int extLen = 108;
} // namespace Off

inline constexpr std::uint8_t headerVersion = 1;
inline constexpr std::uint8_t envelopeVersion = 1;
inline constexpr std::uint8_t wrapKind = 1;
inline constexpr int headerSize = 110;
inline constexpr int publicKeySize = 32;
inline constexpr int signatureSize = 64;
inline constexpr int idSize = 16;
inline constexpr int symmetricKeySize = 32;
inline constexpr int wrappedKeySize = 48;
inline constexpr int tagSize = 16;
inline constexpr int nonceSize = 12;
inline constexpr int deviceCertBodySize = 106;
// Equals deviceCertBodySize plus signatureSize, 106 + 64.
inline constexpr int deviceCertSize = 170;
inline constexpr int postHeaderSize = 49;
inline constexpr int commentHeaderSize = 93;
inline constexpr int blobHeaderSize = 16;
inline constexpr int maxWraps = 256;
inline constexpr int blobChunkSize = 1048576;
inline constexpr int maxEnvelopeSize = 524288;

// Domain-separation labels: one per purpose, fixed for every party of the protocol. The
// signature labels end in a zero byte that belongs to the label. Use bytes() to mix one in.
namespace DS {
using namespace std::string_view_literals;
// The sv suffix takes the length from the literal, zero byte included. Built from a plain char
// pointer, the view would stop before that zero and the label would be one byte short.
inline constexpr std::string_view deviceCert = "Tessarin-DeviceCert\0"sv;
inline constexpr std::string_view signedPrekey = "Tessarin-Prekey\0"sv;
inline constexpr std::string_view envelope = "Tessarin-EnvSig\0"sv;
inline constexpr std::string_view groupOp = "Tessarin-GroupOpSig\0"sv;
inline constexpr std::string_view revoke = "Tessarin-RevokeDev\0"sv;
inline constexpr std::string_view post = "Tessarin-PostSig\0"sv;
inline constexpr std::string_view comment = "Tessarin-CommentSig\0"sv;
inline constexpr std::string_view attest = "Tessarin-AttestSig\0"sv;
inline constexpr std::string_view auth = "Tessarin-AuthSig\0"sv;
inline constexpr std::string_view registration = "Tessarin-RegSig\0"sv;
inline constexpr std::string_view body = "Tessarin-BodyKey"sv;
inline constexpr std::string_view wrap = "Tessarin-WrapKey"sv;
inline constexpr std::string_view push = "Tessarin-PushKey"sv;
inline constexpr std::string_view attachment = "Tessarin-Attach"sv;
inline constexpr std::string_view conversation = "Tessarin-DirConv"sv;
inline constexpr std::string_view roster = "Tessarin-Roster-v1"sv;
inline constexpr std::string_view link = "Tessarin-LinkKey"sv;
inline constexpr std::string_view linkCode = "Tessarin-LinkCode-v1"sv;
inline constexpr std::string_view linkHello = "Tessarin-LinkHello-v1"sv;
inline constexpr std::string_view sync = "Tessarin-SyncKey"sv;
inline constexpr std::string_view momentsPost = "Tessarin-Moments-PostKey"sv;
inline constexpr std::string_view momentsComment = "Tessarin-Moments-CommentKey"sv;
inline constexpr std::string_view momentsLike = "Tessarin-Moments-LikeKey"sv;
inline constexpr std::string_view localDatabase = "Tessarin-LocalDBKey"sv;

// The label as bytes, sharing the constant's storage.
inline QByteArray bytes(std::string_view label)
{
    // Nothing is copied, so label must refer to storage that outlives the result, as the constants
    // above do. The size is passed explicitly, which keeps a closing zero byte.
    return QByteArray::fromRawData(label.data(), static_cast<qsizetype>(label.size()));
}
} // namespace DS

} // namespace tessarin::Proto
