#pragma once

#include "Platform/Crypto/ShaHash.h"

#include <sodium.h>

namespace tessarin::crypto {

struct Sha512Algorithm {
    using State = crypto_hash_sha512_state;
    static constexpr qsizetype digestSize = crypto_hash_sha512_BYTES;
    static constexpr auto init = crypto_hash_sha512_init;
    static constexpr auto update = crypto_hash_sha512_update;
    static constexpr auto final = crypto_hash_sha512_final;
};

// Incremental SHA-512 (FIPS 180-4).
using Sha512 = ShaHash<Sha512Algorithm>;

} // namespace tessarin::crypto
