/*
 * Builds and reads the time-ordered form of 16-byte identifiers, and raises the error for text
 * that is not an identifier.
 */
#include "TessarinCore/Identifiers/TypedID.h"

#include <algorithm>

namespace tessarin::detail {

// Random bytes fill all 16 places first; the time and the fixed bits then overwrite theirs,
// leaving 74 random bits.
std::array<std::uint8_t, 16> timeOrderedBytes(const QDateTime& at)
{
    std::array<std::uint8_t, 16> out{};
    const QByteArray random = bytes::secureRandom(16);
    std::memcpy(out.data(), random.constData(), 16);

    // Times before 1970 (and invalid ones) clamp to zero.
    const qint64 millis = at.isValid() ? std::max<qint64>(0, at.toMSecsSinceEpoch()) : 0;
    const auto value = static_cast<std::uint64_t>(millis);
    // Most significant byte first, so ids compared byte by byte sort by time.
    for (int i = 0; i < 6; ++i)
        out[i] = static_cast<std::uint8_t>((value >> (8 * (5 - i))) & 0xFF);
    // Only the high nibble is replaced: 0xAB becomes 0x7B.
    out[6] = static_cast<std::uint8_t>(0x70 | (out[6] & 0x0F));
    out[8] = static_cast<std::uint8_t>(0x80 | (out[8] & 0x3F));
    return out;
}

std::optional<QDateTime> embeddedTime(const std::array<std::uint8_t, 16>& bytes)
{
    if ((bytes[6] >> 4) != 0x7)
        return std::nullopt;
    std::uint64_t millis = 0;
    for (int i = 0; i < 6; ++i)
        millis = (millis << 8) | bytes[i];
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), Qt::UTC);
}

void throwNotHexIdentifier(QStringView text)
{
    throw ProtoError::malformed(QStringLiteral("不是 32 位十六进制标识符: ") + text.toString());
}

} // namespace tessarin::detail
