/*
 * Builds the byte string a device signs for a prekey, and signs or verifies it. Both directions go
 * through the same message helper, so they cannot disagree on layout.
 */
#include "TessarinCore/Crypto/SignedPrekey.h"

#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Protocol/Proto.h"

namespace tessarin::SignedPrekey {

namespace {
QByteArray message(const DeviceID& deviceID, std::uint32_t prekeyID, QByteArrayView publicKey, qint64 expiresAt)
{
    // The label is signed too but is not part of signedBytes.
    return MessageCrypto::label(Proto::DS::signedPrekey).toByteArray()
        + signedBytes(deviceID, prekeyID, publicKey, expiresAt);
}
} // namespace

QByteArray signedBytes(const DeviceID& deviceID, std::uint32_t prekeyID, QByteArrayView publicKey, qint64 expiresAt)
{
    QByteArray out;
    // 16 + 4 + 32 + 8 bytes for a 32-byte public key.
    out.reserve(60);
    out.append(deviceID.toByteArray());
    bytes::appendUInt32BE(out, prekeyID);
    out.append(publicKey);
    bytes::appendUInt64BE(out, std::uint64_t(expiresAt));
    return out;
}

QByteArray sign(const DeviceID& deviceID, std::uint32_t prekeyID, QByteArrayView publicKey, qint64 expiresAt,
                const crypto::Ed25519PrivateKey& deviceKey)
{
    return deviceKey.sign(message(deviceID, prekeyID, publicKey, expiresAt));
}

bool verify(QByteArrayView signature, const DeviceID& deviceID, std::uint32_t prekeyID, QByteArrayView publicKey,
            qint64 expiresAt, const crypto::Ed25519PublicKey& deviceKey) noexcept
{
    if (signature.size() != Proto::signatureSize)
        return false;
    // The function is noexcept, so an exception from building the message or from the key check
    // would end the process; it counts as a failed verification instead.
    try {
        return deviceKey.verify(signature, message(deviceID, prekeyID, publicKey, expiresAt));
    } catch (...) {
        return false;
    }
}

} // namespace tessarin::SignedPrekey
