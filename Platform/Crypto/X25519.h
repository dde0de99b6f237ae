#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

namespace tessarin::crypto {

// An X25519 public key in its raw 32-byte form.
class X25519PublicKey {
public:
    static constexpr qsizetype size = 32;

    // Throws CryptoError(invalidKeyLength) unless the bytes are exactly 32.
    static X25519PublicKey fromRaw(const QByteArray& raw);

    QByteArray raw() const;
    bool operator==(const X25519PublicKey&) const = default;

private:
    friend class X25519PrivateKey;
    std::array<std::uint8_t, 32> m_bytes{};
};

// An X25519 private key in its raw 32-byte form; wiped on destruction.
class X25519PrivateKey {
public:
    static constexpr qsizetype size = 32;

    static X25519PrivateKey generate();
    // Throws CryptoError(invalidKeyLength) unless the bytes are exactly 32.
    static X25519PrivateKey fromRaw(const QByteArray& raw);

    X25519PrivateKey(const X25519PrivateKey&) = default;
    X25519PrivateKey& operator=(const X25519PrivateKey&) = default;
    ~X25519PrivateKey();

    QByteArray raw() const;
    X25519PublicKey publicKey() const;

    // The raw 32-byte shared secret. A peer key that yields the all-zero secret (a low-order
    // point) throws CryptoError(invalidPublicKey).
    QByteArray sharedSecret(const X25519PublicKey& peer) const;

private:
    X25519PrivateKey() = default;
    std::array<std::uint8_t, 32> m_bytes{};
};

} // namespace tessarin::crypto
