/*
 * Binds ShaHash to SHA-256 and adds a one-shot hash() for data that is already in memory.
 */
#pragma once

#include "Platform/Crypto/ShaHash.h"

namespace tessarin::crypto {

class Sha256 : public ShaHash {
public:
    static constexpr qsizetype digestSize = 32;

    Sha256() : ShaHash(Algorithm::sha256) {}
    static QByteArray hash(QByteArrayView bytes)
    {
        Sha256 sha;
        sha.update(bytes);
        return sha.finalize();
    }
};

} // namespace tessarin::crypto
