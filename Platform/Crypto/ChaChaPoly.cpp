/*
 * Authenticated encryption through libsodium's one-shot IETF calls, in two shapes: the Into
 * functions write to the caller's buffer, while the other two allocate a QByteArray and delegate
 * to them. Key and nonce lengths are checked first, because libsodium takes bare pointers and
 * would read past a short one. Nothing is kept between calls, so the caller has to make sure a
 * nonce is not used twice under one key.
 */
#include "Platform/Crypto/ChaChaPoly.h"

#include "Platform/Crypto/CryptoError.h"
#include "Platform/Crypto/Sodium.h"

#include <sodium.h>

namespace tessarin::crypto::ChaChaPoly {

namespace {
const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

void checkKeyAndNonce(QByteArrayView key, QByteArrayView nonce)
{
    if (key.size() != keySize)
        throw CryptoError(CryptoError::Kind::invalidKeyLength,
                          QStringLiteral("ChaCha20-Poly1305 密钥应为 32 字节，实际 %1").arg(key.size()));
    if (nonce.size() != nonceSize)
        throw CryptoError(CryptoError::Kind::invalidKeyLength,
                          QStringLiteral("ChaCha20-Poly1305 nonce 应为 12 字节，实际 %1").arg(nonce.size()));
    ensureSodium();
}
} // namespace

void sealInto(char* out, QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad)
{
    checkKeyAndNonce(key, nonce);
    unsigned long long written = 0;
    // Fills plaintext size + 16 bytes of out, so 100 bytes of plaintext take 116. The nullptr is
    // the secret-nonce parameter, which this construction does not use.
    crypto_aead_chacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(out), &written, bytes(plaintext),
                                              static_cast<unsigned long long>(plaintext.size()), bytes(aad),
                                              static_cast<unsigned long long>(aad.size()), nullptr, bytes(nonce),
                                              bytes(key));
}

QByteArray seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad)
{
    QByteArray out(plaintext.size() + tagSize, Qt::Uninitialized);
    sealInto(out.data(), key, nonce, plaintext, aad);
    return out;
}

bool openInto(char* out, QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed, QByteArrayView aad)
{
    checkKeyAndNonce(key, nonce);
    // Without a whole tag there is nothing to authenticate, so this counts as a failed open.
    if (sealed.size() < tagSize)
        return false;
    unsigned long long written = 0;
    return crypto_aead_chacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(out), &written, nullptr,
                                                     bytes(sealed), static_cast<unsigned long long>(sealed.size()),
                                                     bytes(aad), static_cast<unsigned long long>(aad.size()),
                                                     bytes(nonce), bytes(key))
        == 0;
}

std::optional<QByteArray> open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed, QByteArrayView aad)
{
    // Checked here as well as in openInto, so that a wrong key length throws even when the input
    // is too short to get that far.
    checkKeyAndNonce(key, nonce);
    // Must come before the allocation: 10 sealed bytes would otherwise ask for a buffer of 10 - 16
    // + 1 = -5.
    if (sealed.size() < tagSize)
        return std::nullopt;
    // One spare byte keeps the buffer pointer valid for an empty plaintext.
    QByteArray out(sealed.size() - tagSize + 1, Qt::Uninitialized);
    if (!openInto(out.data(), key, nonce, sealed, aad))
        return std::nullopt;
    // Drops the spare byte. A bare 16-byte tag that verifies thus gives an empty array, which
    // callers must tell apart from nullopt.
    out.chop(1);
    return out;
}

} // namespace tessarin::crypto::ChaChaPoly
