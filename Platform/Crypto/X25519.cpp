/*
 * Wraps libsodium's X25519 in two value types of 32 raw bytes. A private key comes from random
 * bytes or from length-checked input, derives its public key by multiplying the curve's base
 * point, and combines with a peer's public key into a secret that both sides compute alike. What
 * raw() and sharedSecret() return is an ordinary array owned by the caller, apart from the key's
 * own wiped storage.
 */
#include "Platform/Crypto/X25519.h"

#include "Platform/Crypto/CryptoError.h"
#include "Platform/Crypto/SecureRandom.h"
#include "Platform/Crypto/Sodium.h"

#include <sodium.h>

#include <cstring>

namespace tessarin::crypto {

namespace {
// Runs before the fixed 32-byte copies, which would read past the end of a shorter array.
void requireLength(const QByteArray& raw, const char* what)
{
    if (raw.size() != 32)
        throw CryptoError(CryptoError::Kind::invalidKeyLength,
                          QStringLiteral("%1 应为 32 字节，实际 %2").arg(QLatin1String(what)).arg(raw.size()));
}
} // namespace

X25519PublicKey X25519PublicKey::fromRaw(const QByteArray& raw)
{
    requireLength(raw, "X25519 公钥");
    X25519PublicKey key;
    std::memcpy(key.m_bytes.data(), raw.constData(), 32);
    return key;
}

QByteArray X25519PublicKey::raw() const
{
    return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), 32);
}

X25519PrivateKey X25519PrivateKey::generate()
{
    X25519PrivateKey key;
    // Any 32 bytes will do as a private key: libsodium clamps the scalar on its own copy when
    // multiplying, so raw() gives back the bytes as drawn.
    fillRandom(key.m_bytes.data(), key.m_bytes.size());
    return key;
}

X25519PrivateKey X25519PrivateKey::fromRaw(const QByteArray& raw)
{
    requireLength(raw, "X25519 私钥");
    X25519PrivateKey key;
    std::memcpy(key.m_bytes.data(), raw.constData(), 32);
    return key;
}

// Unlike a memset just before the object dies, sodium_memzero is not optimised away.
X25519PrivateKey::~X25519PrivateKey() { sodium_memzero(m_bytes.data(), m_bytes.size()); }

QByteArray X25519PrivateKey::raw() const
{
    return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), 32);
}

X25519PublicKey X25519PrivateKey::publicKey() const
{
    ensureSodium();
    X25519PublicKey pub;
    crypto_scalarmult_base(pub.m_bytes.data(), m_bytes.data());
    return pub;
}

QByteArray X25519PrivateKey::sharedSecret(const X25519PublicKey& peer) const
{
    ensureSodium();
    QByteArray secret(32, Qt::Uninitialized);
    // libsodium reports -1 exactly when the result is all zeros.
    if (crypto_scalarmult(reinterpret_cast<unsigned char*>(secret.data()), m_bytes.data(), peer.m_bytes.data()) != 0) {
        sodium_memzero(secret.data(), 32);
        throw CryptoError(CryptoError::Kind::invalidPublicKey, QStringLiteral("X25519 共享密钥全为零"));
    }
    return secret;
}

} // namespace tessarin::crypto
