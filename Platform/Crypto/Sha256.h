#pragma once

#include "Platform/Crypto/ShaHash.h"

#include <sodium.h>

namespace tessarin::crypto {

struct Sha256Algorithm {
    using State = crypto_hash_sha256_state;
    static constexpr qsizetype digestSize = crypto_hash_sha256_BYTES;
    static constexpr auto init = crypto_hash_sha256_init;
    static constexpr auto update = crypto_hash_sha256_update;
    static constexpr auto final = crypto_hash_sha256_final;
};

// Incremental SHA-256 (FIPS 180-4).
using Sha256 = ShaHash<Sha256Algorithm>;

} // namespace tessarin::crypto
