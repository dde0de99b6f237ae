/*
 * Initialises OpenSSL once, without its exit handler.
 */
#include "Platform/Crypto/CryptoLibraryLifetime.h"

#include <openssl/crypto.h>

namespace tessarin {

void keepCryptoLibraryStateUntilExit()
{
    // A function-local static makes concurrent first calls wait for one initialisation.
    static const bool initialised = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    (void)initialised;
}

} // namespace tessarin
