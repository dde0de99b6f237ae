#pragma once

#include "Platform/Crypto/Ed25519.h"
#include "Platform/Crypto/X25519.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Proto.h"

#include <QByteArray>

#include <cstdint>

namespace tessarin {

// The certificate of one device, signed with the account identity key: 106 signed bytes
// followed by the 64-byte signature.
struct DeviceCert {
    std::uint8_t certVersion = 1;
    UserID userID;
    DeviceID deviceID;
    QByteArray dkSigPub; // raw Ed25519 public key, 32 bytes
    QByteArray dkDhPub;  // raw X25519 public key, 32 bytes
    Proto::Platform platform = Proto::Platform::macOS;
    qint64 issuedAt = 0; // milliseconds since 1970
    QByteArray sig;      // 64 bytes once signed

    // The key fields are appended as they are; only a well-formed certificate gives 106 bytes.
    QByteArray signedBytes() const;
    QByteArray serialized() const;
    void sign(const crypto::Ed25519PrivateKey& identityKey);
    // False for a version other than 1, a signature that is not 64 bytes or does not verify.
    bool verify(const crypto::Ed25519PublicKey& identityKey) const noexcept;

    // Throws ProtoError::malformed for a length other than 170 or an unknown platform code.
    static DeviceCert parse(QByteArrayView bytes);

    // Throw CryptoError when the bytes are not a key.
    crypto::Ed25519PublicKey signingKey() const;
    crypto::X25519PublicKey agreementKey() const;

    friend bool operator==(const DeviceCert&, const DeviceCert&) = default;
};

} // namespace tessarin
