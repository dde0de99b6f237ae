#pragma once

#include <QByteArray>
#include <QByteArrayView>

struct evp_md_ctx_st;

namespace tessarin::crypto {

// Incremental SHA-2 (FIPS 180-4) on OpenSSL, which uses the processor's SHA instructions where
// it has them; blob hashing runs at disk speed only with those. See Sha256.h, Sha512.h.
class ShaHash {
public:
    enum class Algorithm { sha256, sha512 };

    explicit ShaHash(Algorithm algorithm);
    ShaHash(ShaHash&& other) noexcept;
    ShaHash(const ShaHash&) = delete;
    ShaHash& operator=(const ShaHash&) = delete;
    ShaHash& operator=(ShaHash&&) = delete;
    ~ShaHash();

    void update(QByteArrayView bytes);
    // The digest; the object is spent afterwards.
    QByteArray finalize();

private:
    evp_md_ctx_st* m_context = nullptr;
};

} // namespace tessarin::crypto
