#pragma once

#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinCore/Identifiers/IDTag.h"
#include "TessarinCore/Protocol/ProtoError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <type_traits>

namespace tessarin {

namespace detail {
// Time-ordered layout: 48-bit milliseconds, version 7 nibble, variant bits 10.
std::array<std::uint8_t, 16> timeOrderedBytes(const QDateTime& at);
std::optional<QDateTime> embeddedTime(const std::array<std::uint8_t, 16>& bytes);
[[noreturn]] void throwNotHexIdentifier(QStringView text);
} // namespace detail

// A 16-byte identifier of one kind. Equality, order and hash use the bytes alone; all kinds
// share one representation on the wire, in the database and in text.
template <typename Tag>
class TypedID {
public:
    using Bytes = std::array<std::uint8_t, 16>;
    static constexpr qsizetype size = 16;

    // All zero bytes; a placeholder for records filled in later.
    constexpr TypedID() = default;
    constexpr explicit TypedID(const Bytes& bytes) : m_bytes(bytes) {}

    // Throws ProtoError::badKeyLength(16, n) for any other length.
    static TypedID fromBytes(QByteArrayView data)
    {
        if (data.size() != size)
            throw ProtoError::badKeyLength(size, data.size());
        Bytes out;
        std::memcpy(out.data(), data.data(), size);
        return TypedID(out);
    }

    // Exactly 32 hexadecimal characters in either case; anything else throws malformed.
    static TypedID fromHex(QStringView text)
    {
        const auto parsed = bytes::fromHex(text.toUtf8());
        if (!parsed || parsed->size() != size)
            detail::throwNotHexIdentifier(text);
        return fromBytes(*parsed);
    }

    static TypedID random() { return fromBytes(bytes::secureRandom(size)); }

    // Message ids sort by creation time.
    static TypedID timeOrdered(const QDateTime& at)
        requires std::is_same_v<Tag, IDTag::Message>
    {
        return TypedID(detail::timeOrderedBytes(at));
    }

    // The creation time of a time-ordered id (to the millisecond), nothing when byte 6 does
    // not carry version 7.
    std::optional<QDateTime> embeddedTime() const { return detail::embeddedTime(m_bytes); }

    const Bytes& bytes() const { return m_bytes; }
    QByteArray toByteArray() const
    {
        return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), size);
    }
    QString hex() const { return bytes::toHex(QByteArrayView(m_bytes.data(), size)); }
    QString shortHex() const { return hex().left(8); }

    friend constexpr bool operator==(const TypedID&, const TypedID&) = default;
    friend constexpr auto operator<=>(const TypedID&, const TypedID&) = default;

private:
    Bytes m_bytes{};
};

template <typename Tag>
size_t qHash(const TypedID<Tag>& id, size_t seed = 0) noexcept
{
    return qHashBits(id.bytes().data(), id.bytes().size(), seed);
}

using UserID = TypedID<IDTag::User>;
using DeviceID = TypedID<IDTag::Device>;
using ConversationID = TypedID<IDTag::Conversation>;
using MessageID = TypedID<IDTag::Message>;
using PostID = TypedID<IDTag::Post>;
using CommentID = TypedID<IDTag::Comment>;
using BlobID = TypedID<IDTag::Blob>;
using SyncItemID = TypedID<IDTag::SyncItem>;

} // namespace tessarin

template <typename Tag>
struct std::hash<tessarin::TypedID<Tag>> {
    size_t operator()(const tessarin::TypedID<Tag>& id) const noexcept
    {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::memcpy(&high, id.bytes().data(), 8);
        std::memcpy(&low, id.bytes().data() + 8, 8);
        return static_cast<size_t>(high ^ (low * 0x9E3779B97F4A7C15ULL));
    }
};
