#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace tessarin::crypto {

// ChaCha20-Poly1305 (IETF, RFC 8439) with an explicit 12-byte nonce. The sealed form is the
// ciphertext followed by the 16-byte tag; the nonce is not part of it.
namespace ChaChaPoly {

inline constexpr qsizetype keySize = 32;
inline constexpr qsizetype nonceSize = 12;
inline constexpr qsizetype tagSize = 16;

// Throws CryptoError(invalidKeyLength) for a key other than 32 or a nonce other than 12 bytes.
QByteArray seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad = {});

// Seals into a caller-provided buffer of plaintext size + 16 bytes (no allocation); for bulk work.
// `out` may be the plaintext's own buffer: sealing in place is safe.
void sealInto(char* out, QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad);

// Nothing when the input is shorter than the tag or does not authenticate. Throws only for
// key or nonce lengths as seal does.
std::optional<QByteArray> open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed, QByteArrayView aad = {});

// Opens into a caller-provided buffer of sealed size - 16 bytes; false when it does not authenticate.
// `out` may be the sealed bytes' own buffer: the tag is checked before anything is decrypted.
bool openInto(char* out, QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed, QByteArrayView aad);

} // namespace ChaChaPoly
} // namespace tessarin::crypto
