#pragma once

#include "Platform/Crypto/Ed25519.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>

#include <cstdint>

// Signatures of a device's signed prekeys, made with the device's own signing key over the
// device id, prekey id, public key and expiry.
namespace tessarin::SignedPrekey {

// device id (16) ‖ prekey id (u32 BE) ‖ public key ‖ expiry in ms (64-bit BE).
QByteArray signedBytes(const DeviceID& deviceID, std::uint32_t prekeyID, QByteArrayView publicKey, qint64 expiresAt);

QByteArray sign(const DeviceID& deviceID, std::uint32_t prekeyID, QByteArrayView publicKey, qint64 expiresAt,
                const crypto::Ed25519PrivateKey& deviceKey);

// False for a signature that is not 64 bytes or does not verify; never throws.
bool verify(QByteArrayView signature, const DeviceID& deviceID, std::uint32_t prekeyID, QByteArrayView publicKey,
            qint64 expiresAt, const crypto::Ed25519PublicKey& deviceKey) noexcept;

} // namespace tessarin::SignedPrekey
