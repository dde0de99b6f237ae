#pragma once

#include "Platform/Crypto/Sodium.h"

#include <QByteArray>
#include <QByteArrayView>

namespace tessarin::crypto {

// Incremental hashing over one of libsodium's SHA-2 functions (see Sha256.h, Sha512.h).
template <typename Algorithm>
class ShaHash {
public:
    static constexpr qsizetype digestSize = Algorithm::digestSize;

    ShaHash()
    {
        ensureSodium();
        Algorithm::init(&m_state);
    }

    void update(QByteArrayView bytes)
    {
        Algorithm::update(&m_state, reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<unsigned long long>(bytes.size()));
    }

    // The digest; the object is spent afterwards.
    QByteArray finalize()
    {
        QByteArray digest(digestSize, Qt::Uninitialized);
        Algorithm::final(&m_state, reinterpret_cast<unsigned char*>(digest.data()));
        return digest;
    }

    static QByteArray hash(QByteArrayView bytes)
    {
        ShaHash sha;
        sha.update(bytes);
        return sha.finalize();
    }

private:
    typename Algorithm::State m_state;
};

} // namespace tessarin::crypto
