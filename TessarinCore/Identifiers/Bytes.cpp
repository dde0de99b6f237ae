/*
 * Reads and writes big-endian integers, copies slices, draws random bytes and converts hex. An
 * out-of-range read ends the process, because it is treated as a programming error, whereas bad
 * hex text gives nullopt. Callers must therefore check lengths of outside data before reading.
 */
#include "TessarinCore/Identifiers/Bytes.h"

#include <QtGlobal>

#include <sodium.h>

namespace tessarin::bytes {

namespace {
void requireRange(QByteArrayView data, qsizetype offset, qsizetype count)
{
    // Subtracting from the size, after the offset is known to lie within it, avoids the overflow
    // that offset + count could cause. A count of 0 at the very end is allowed.
    if (offset < 0 || count < 0 || offset > data.size() || count > data.size() - offset)
        qFatal("byte read outside its buffer: offset %lld, count %lld, size %lld", static_cast<long long>(offset),
               static_cast<long long>(count), static_cast<long long>(data.size()));
}

template <typename T>
void appendBE(QByteArray& out, T value)
{
    // The highest byte goes first: 0x1234 is written as 0x12, 0x34. The shift is a signed int so
    // that it can drop below 0 and end the loop.
    for (int shift = (sizeof(T) - 1) * 8; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

template <typename T>
T readBE(QByteArrayView data, qsizetype offset)
{
    requireRange(data, offset, sizeof(T));
    T value = 0;
    // The byte is made unsigned first; a signed char such as 0xFF would otherwise extend its sign
    // over the bytes already read.
    for (qsizetype i = 0; i < static_cast<qsizetype>(sizeof(T)); ++i)
        value = static_cast<T>((value << 8) | static_cast<std::uint8_t>(data[offset + i]));
    return value;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

void appendUInt16BE(QByteArray& out, std::uint16_t value) { appendBE(out, value); }
void appendUInt32BE(QByteArray& out, std::uint32_t value) { appendBE(out, value); }
void appendUInt64BE(QByteArray& out, std::uint64_t value) { appendBE(out, value); }

std::uint16_t readUInt16BE(QByteArrayView data, qsizetype offset) { return readBE<std::uint16_t>(data, offset); }
std::uint32_t readUInt32BE(QByteArrayView data, qsizetype offset) { return readBE<std::uint32_t>(data, offset); }
std::uint64_t readUInt64BE(QByteArrayView data, qsizetype offset) { return readBE<std::uint64_t>(data, offset); }

QByteArray slice(QByteArrayView data, qsizetype offset, qsizetype count)
{
    requireRange(data, offset, count);
    // Copies the bytes, so the result outlives the buffer behind the view.
    return data.sliced(offset, count).toByteArray();
}

QByteArray secureRandom(qsizetype count)
{
    QByteArray out(count, '\0');
    // libsodium aborts the process rather than hand out bytes it could not draw.
    randombytes_buf(out.data(), static_cast<size_t>(count));
    return out;
}

std::optional<QByteArray> fromHex(QByteArrayView text)
{
    // Odd lengths are refused, while empty text gives an empty array and not nullopt.
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "a7" this is 10 << 4 | 7 = 167.
        out.append(static_cast<char>((high << 4) | low));
    }
    return out;
}

QString toHex(QByteArrayView data)
{
    return QString::fromLatin1(data.toByteArray().toHex());
}

} // namespace tessarin::bytes
