/*
 * Ed25519 signatures through libsodium, with raw lengths checked before bytes are copied into
 * fixed arrays. A private key starts from a 32-byte seed, random or given, and expand() derives
 * from it the 64-byte form that sign() and publicKey() read. Both factories therefore expand the
 * seed before they hand out a key.
 */
#include "Platform/Crypto/Ed25519.h"

#include "Platform/Crypto/CryptoError.h"
#include "Platform/Crypto/SecureRandom.h"
#include "Platform/Crypto/Sodium.h"

#include <sodium.h>

#include <cstring>

namespace tessarin::crypto {

Ed25519PublicKey Ed25519PublicKey::fromRaw(const QByteArray& raw)
{
    if (raw.size() != 32)
        throw CryptoError(CryptoError::Kind::invalidKeyLength,
                          QStringLiteral("Ed25519 公钥应为 32 字节，实际 %1").arg(raw.size()));
    Ed25519PublicKey key;
    std::memcpy(key.m_bytes.data(), raw.constData(), 32);
    return key;
}

QByteArray Ed25519PublicKey::raw() const
{
    return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), 32);
}

bool Ed25519PublicKey::verify(QByteArrayView signature, QByteArrayView message) const noexcept
{
    if (signature.size() != signatureSize)
        return false;
    // ensureSodium() may throw, and an exception leaving a noexcept function would end the
    // process, so a failed initialisation reads as a signature that does not verify.
    try {
        ensureSodium();
    } catch (...) {
        return false;
    }
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       static_cast<unsigned long long>(message.size()), m_bytes.data())
        == 0;
}

Ed25519PrivateKey Ed25519PrivateKey::generate()
{
    Ed25519PrivateKey key;
    fillRandom(key.m_seed.data(), key.m_seed.size());
    key.expand();
    return key;
}

Ed25519PrivateKey Ed25519PrivateKey::fromRaw(const QByteArray& seed)
{
    if (seed.size() != 32)
        throw CryptoError(CryptoError::Kind::invalidKeyLength,
                          QStringLiteral("Ed25519 私钥应为 32 字节，实际 %1").arg(seed.size()));
    Ed25519PrivateKey key;
    std::memcpy(key.m_seed.data(), seed.constData(), 32);
    key.expand();
    return key;
}

Ed25519PrivateKey::~Ed25519PrivateKey()
{
    // sodium_memzero is used because a plain memset on an object about to die may be optimised
    // away. It covers this object only: arrays returned by raw() and copies of the key have their
    // own memory.
    sodium_memzero(m_seed.data(), m_seed.size());
    sodium_memzero(m_expanded.data(), m_expanded.size());
}

void Ed25519PrivateKey::expand()
{
    ensureSodium();
    // The call requires this output, but it can be discarded because libsodium also stores the
    // public key in the last 32 bytes of m_expanded.
    unsigned char pub[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_seed_keypair(pub, m_expanded.data(), m_seed.data());
}

QByteArray Ed25519PrivateKey::raw() const
{
    // Returns the seed, not the expanded form, so passing it to fromRaw() rebuilds the same key.
    return QByteArray(reinterpret_cast<const char*>(m_seed.data()), 32);
}

Ed25519PublicKey Ed25519PrivateKey::publicKey() const
{
    Ed25519PublicKey pub;
    // Bytes 32 to 63 of the expanded key are the public key, so no curve arithmetic is needed
    // here.
    std::memcpy(pub.m_bytes.data(), m_expanded.data() + 32, 32);
    return pub;
}

QByteArray Ed25519PrivateKey::sign(QByteArrayView message) const
{
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    if (crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()),
                             static_cast<unsigned long long>(message.size()), m_expanded.data())
        != 0)
        throw CryptoError(CryptoError::Kind::libraryFailure, QStringLiteral("Ed25519 签名"));
    return signature;
}

} // namespace tessarin::crypto
