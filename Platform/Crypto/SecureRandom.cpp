/*
 * Fills buffers from libsodium's generator; randomBytes allocates and leaves the rest to
 * fillRandom.
 */
#include "Platform/Crypto/SecureRandom.h"

#include "Platform/Crypto/Sodium.h"

#include <sodium.h>

namespace tessarin::crypto {

QByteArray randomBytes(qsizetype count)
{
    QByteArray out(count, Qt::Uninitialized);
    fillRandom(out.data(), static_cast<std::size_t>(count));
    return out;
}

void fillRandom(void* buffer, std::size_t count)
{
    ensureSodium();
    // With a zero count the buffer is never touched.
    if (count > 0)
        randombytes_buf(buffer, count);
}

} // namespace tessarin::crypto
