#include "Platform/Crypto/Sodium.h"

#include "Platform/Crypto/CryptoError.h"

#include <sodium.h>

namespace tessarin::crypto {

void ensureSodium()
{
    // A function-local static is initialised exactly once, even under concurrent first calls.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw CryptoError(CryptoError::Kind::libraryFailure, QStringLiteral("sodium_init"));
}

} // namespace tessarin::crypto
