/*
 * Runs SHA-256 or SHA-512 through an OpenSSL digest context that each object owns alone. The
 * constructor allocates and initialises it, updates feed it, and finalising reads the digest out;
 * a failure in any of these steps throws CryptoError.
 */
#include "Platform/Crypto/ShaHash.h"

#include "Platform/Crypto/CryptoError.h"

#include <openssl/evp.h>

#include <utility>

namespace tessarin::crypto {

ShaHash::ShaHash(Algorithm algorithm) : m_context(EVP_MD_CTX_new())
{
    const EVP_MD* md = algorithm == Algorithm::sha256 ? EVP_sha256() : EVP_sha512();
    if (!m_context || EVP_DigestInit_ex(m_context, md, nullptr) != 1) {
        // A constructor that throws gets no destructor call, so the context is freed here; a null
        // one is accepted.
        EVP_MD_CTX_free(m_context);
        throw CryptoError(CryptoError::Kind::libraryFailure, QStringLiteral("SHA-2"));
    }
}

// Leaves the source with a null context, so only one of the two destructors frees it.
ShaHash::ShaHash(ShaHash&& other) noexcept : m_context(std::exchange(other.m_context, nullptr)) {}

ShaHash::~ShaHash() { EVP_MD_CTX_free(m_context); }

void ShaHash::update(QByteArrayView bytes)
{
    if (!bytes.isEmpty() && EVP_DigestUpdate(m_context, bytes.data(), size_t(bytes.size())) != 1)
        throw CryptoError(CryptoError::Kind::libraryFailure, QStringLiteral("SHA-2"));
}

QByteArray ShaHash::finalize()
{
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_context, reinterpret_cast<unsigned char*>(digest.data()), &size) != 1)
        throw CryptoError(CryptoError::Kind::libraryFailure, QStringLiteral("SHA-2"));
    // The buffer has room for the longest digest, 64 bytes; SHA-256 fills 32 of them and the rest
    // is cut off.
    digest.truncate(qsizetype(size));
    return digest;
}

} // namespace tessarin::crypto
