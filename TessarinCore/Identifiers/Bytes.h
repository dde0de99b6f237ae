#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

// Big-endian helpers shared by every binary codec. Offsets count from the first byte of the
// view given. Callers check the remaining length before reading; a read outside the bytes is
// a programming error and stops the process.
namespace tessarin::bytes {

void appendUInt16BE(QByteArray& out, std::uint16_t value);
void appendUInt32BE(QByteArray& out, std::uint32_t value);
void appendUInt64BE(QByteArray& out, std::uint64_t value);

std::uint16_t readUInt16BE(QByteArrayView data, qsizetype offset);
std::uint32_t readUInt32BE(QByteArrayView data, qsizetype offset);
std::uint64_t readUInt64BE(QByteArrayView data, qsizetype offset);

// An independent copy, so a decoded field never keeps a large frame buffer alive.
QByteArray slice(QByteArrayView data, qsizetype offset, qsizetype count);

// Bytes from the system's cryptographically secure generator.
QByteArray secureRandom(qsizetype count);

// The bytes a hexadecimal text spells (either case), or nothing for an odd length or any
// other character. An empty text gives empty bytes.
std::optional<QByteArray> fromHex(QByteArrayView text);
// Two lower-case hexadecimal digits per byte, no separator.
QString toHex(QByteArrayView data);

} // namespace tessarin::bytes
