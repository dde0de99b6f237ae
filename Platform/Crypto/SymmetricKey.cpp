/*
 * Holds key bytes in a QByteArray and zeroes them on release when nothing else shares the buffer.
 * Copying a key allocates a new buffer, moving one hands its buffer over, and both assignments
 * wipe the old bytes first.
 */
#include "Platform/Crypto/SymmetricKey.h"

#include "Platform/Crypto/SecureRandom.h"

#include <sodium.h>

namespace tessarin::crypto {

SymmetricKey::SymmetricKey(QByteArray bytes) : m_bytes(std::move(bytes)) {}

namespace {
QByteArray ownCopy(const QByteArray& bytes)
{
    // Building from pointer and size copies the bytes; a plain QByteArray copy would share the
    // buffer, and wipe() leaves shared buffers alone.
    return bytes.isEmpty() ? QByteArray() : QByteArray(bytes.constData(), bytes.size());
}
} // namespace

SymmetricKey::SymmetricKey(const SymmetricKey& other) : m_bytes(ownCopy(other.m_bytes)) {}

SymmetricKey::SymmetricKey(SymmetricKey&& other) noexcept : m_bytes(std::move(other.m_bytes)) {}

SymmetricKey& SymmetricKey::operator=(const SymmetricKey& other)
{
    // Without this test, assigning a key to itself would wipe it and then copy the emptied array.
    if (this != &other) {
        wipe();
        m_bytes = ownCopy(other.m_bytes);
    }
    return *this;
}

SymmetricKey& SymmetricKey::operator=(SymmetricKey&& other) noexcept
{
    if (this != &other) {
        wipe();
        m_bytes = std::move(other.m_bytes);
    }
    return *this;
}

SymmetricKey::~SymmetricKey() { wipe(); }

SymmetricKey SymmetricKey::random() { return SymmetricKey(randomBytes(defaultSize)); }

bool SymmetricKey::operator==(const SymmetricKey& other) const
{
    // sodium_memcmp takes the same time wherever the bytes differ. Two empty keys are equal.
    return m_bytes.size() == other.m_bytes.size()
        && (m_bytes.isEmpty()
            || sodium_memcmp(m_bytes.constData(), other.m_bytes.constData(), size_t(m_bytes.size())) == 0);
}

void SymmetricKey::wipe()
{
    // Only wipe storage we own alone: bytes handed out through bytes() may still be in use.
    if (!m_bytes.isEmpty() && !m_bytes.isDetached())
        return;
    // On a shared array data() would detach and only the new copy would be zeroed; after the check
    // above it reaches the real buffer.
    if (!m_bytes.isEmpty())
        sodium_memzero(m_bytes.data(), size_t(m_bytes.size()));
    m_bytes.clear();
}

} // namespace tessarin::crypto
