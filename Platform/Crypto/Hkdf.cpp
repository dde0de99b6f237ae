/*
 * Derives key material of a requested length with HMAC-SHA256. Extract condenses the input into
 * prk, then expand uses prk as the key for a chain of 32-byte blocks until enough output exists.
 * The same inputs give the same output, and the intermediate secrets are wiped before returning.
 */
#include "Platform/Crypto/Hkdf.h"

#include "Platform/Crypto/CryptoError.h"
#include "Platform/Crypto/Sodium.h"

#include <sodium.h>

#include <array>

namespace tessarin::crypto {

namespace {
const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}
} // namespace

QByteArray hkdfSha256(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, qsizetype length)
{
    constexpr qsizetype hashSize = crypto_auth_hmacsha256_BYTES;
    // The block counter is a single byte starting at 1, which caps the output at 255 × 32 = 8160
    // bytes. A length of 0 passes and returns an empty array.
    if (length < 0 || length > 255 * hashSize)
        throw CryptoError(CryptoError::Kind::invalidKeyLength, QStringLiteral("HKDF 输出长度 %1").arg(length));
    ensureSodium();

    // Extract: PRK = HMAC(salt, IKM); an absent salt is a string of hash-length zeros.
    std::array<unsigned char, hashSize> zeroSalt{};
    std::array<unsigned char, hashSize> prk{};
    crypto_auth_hmacsha256_state state;
    if (salt.isEmpty())
        crypto_auth_hmacsha256_init(&state, zeroSalt.data(), zeroSalt.size());
    else
        crypto_auth_hmacsha256_init(&state, bytes(salt), size_t(salt.size()));
    crypto_auth_hmacsha256_update(&state, bytes(ikm), static_cast<unsigned long long>(ikm.size()));
    crypto_auth_hmacsha256_final(&state, prk.data());

    // Expand: T(i) = HMAC(PRK, T(i-1) ‖ info ‖ i).
    QByteArray out;
    // Reserving up front also keeps append from reallocating and leaving copies of key material in
    // freed memory.
    out.reserve(length);
    std::array<unsigned char, hashSize> block{};
    for (unsigned char counter = 1; out.size() < length; ++counter) {
        crypto_auth_hmacsha256_init(&state, prk.data(), prk.size());
        // T(0) is empty, so the first block covers only the info and the counter.
        if (counter > 1)
            crypto_auth_hmacsha256_update(&state, block.data(), block.size());
        crypto_auth_hmacsha256_update(&state, bytes(info), static_cast<unsigned long long>(info.size()));
        crypto_auth_hmacsha256_update(&state, &counter, 1);
        crypto_auth_hmacsha256_final(&state, block.data());
        // The last block is cut to fit: for length 42 the first round appends 32 bytes and the
        // second 10.
        out.append(reinterpret_cast<const char*>(block.data()), qMin(hashSize, length - out.size()));
    }
    sodium_memzero(prk.data(), prk.size());
    sodium_memzero(block.data(), block.size());
    sodium_memzero(&state, sizeof state);
    return out;
}

} // namespace tessarin::crypto
