#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>

namespace tessarin::crypto {

// An Ed25519 public key in its raw 32-byte form.
class Ed25519PublicKey {
public:
    static constexpr qsizetype size = 32;
    static constexpr qsizetype signatureSize = 64;

    // Throws CryptoError(invalidKeyLength) unless the bytes are exactly 32.
    static Ed25519PublicKey fromRaw(const QByteArray& raw);

    QByteArray raw() const;

    // False for a signature that is not 64 bytes or does not verify; never throws.
    bool verify(QByteArrayView signature, QByteArrayView message) const noexcept;

    bool operator==(const Ed25519PublicKey&) const = default;

private:
    friend class Ed25519PrivateKey;
    std::array<std::uint8_t, 32> m_bytes{};
};

// An Ed25519 private key; its raw form is the 32-byte seed. Wiped on destruction.
class Ed25519PrivateKey {
public:
    static constexpr qsizetype size = 32;

    static Ed25519PrivateKey generate();
    // Throws CryptoError(invalidKeyLength) unless the seed is exactly 32 bytes.
    static Ed25519PrivateKey fromRaw(const QByteArray& seed);

    Ed25519PrivateKey(const Ed25519PrivateKey&) = default;
    Ed25519PrivateKey& operator=(const Ed25519PrivateKey&) = default;
    ~Ed25519PrivateKey();

    QByteArray raw() const;
    Ed25519PublicKey publicKey() const;

    // A detached 64-byte signature.
    QByteArray sign(QByteArrayView message) const;

private:
    Ed25519PrivateKey() = default;
    void expand();

    std::array<std::uint8_t, 32> m_seed{};
    std::array<std::uint8_t, 64> m_expanded{};  // libsodium's secret key: seed ‖ public key
};

} // namespace tessarin::crypto
