#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tessarin::crypto {

// Failures of the primitives themselves: bad key material handed in, or a library failure.
// Authentication failures are not errors here; the open operations report them as no result.
class CryptoError : public std::exception {
public:
    enum class Kind {
        invalidKeyLength,   // key, nonce or seed of the wrong size
        invalidPublicKey,   // X25519 agreement produced the all-zero secret (low-order point)
        libraryFailure,     // libsodium refused an operation it should not refuse
    };

    CryptoError(Kind kind, QString detail);

    Kind kind() const { return m_kind; }
    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Kind m_kind;
    QString m_detail;
    std::string m_what;
};

} // namespace tessarin::crypto
