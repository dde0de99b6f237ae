/*
 * Hashes a whole buffer with SHA-512 in one call by running the incremental base class once over
 * it.
 */
#pragma once

#include "Platform/Crypto/ShaHash.h"

namespace tessarin::crypto {

class Sha512 : public ShaHash {
public:
    static constexpr qsizetype digestSize = 64;

    Sha512() : ShaHash(Algorithm::sha512) {}
    static QByteArray hash(QByteArrayView bytes)
    {
        Sha512 sha;
        sha.update(bytes);
        return sha.finalize();
    }
};

} // namespace tessarin::crypto
