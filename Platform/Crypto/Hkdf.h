#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace tessarin::crypto {

// HKDF with HMAC-SHA256 (RFC 5869): extract with the salt, expand with the info to length
// bytes. Throws CryptoError(invalidKeyLength) for a length above 255 × 32.
QByteArray hkdfSha256(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, qsizetype length);

} // namespace tessarin::crypto
