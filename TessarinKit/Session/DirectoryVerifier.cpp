/*
 * Turns a key directory answer into the keys and devices that messages are sealed for. The proof
 * runs as a chain: the account's identity key checks each device certificate, and the signing key
 * inside that certificate checks the device's prekey. A device that fails is set aside with its
 * reason, while a fault in the account's own data, or no good device at all, fails the whole
 * answer. Nothing is stored here, so the caller supplies the pinned identity key.
 */
#include "TessarinKit/Session/DirectoryVerifier.h"

#include "TessarinCore/Crypto/SignedPrekey.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"

#include "Platform/Crypto/CryptoError.h"

namespace tessarin::DirectoryVerifier {

namespace {
// Prefers the fuller description() of the known error types and falls back to what() for the rest.
QString describe(const std::exception& error)
{
    if (const auto* directory = dynamic_cast<const DirectoryError*>(&error))
        return directory->description();
    if (const auto* proto = dynamic_cast<const ProtoError*>(&error))
        return proto->description();
    if (const auto* crypto = dynamic_cast<const crypto::CryptoError*>(&error))
        return crypto->description();
    return QString::fromUtf8(error.what());
}
} // namespace

VerifiedDevice verifyDevice(const DeviceDTO& device, const UserID& userID, const crypto::Ed25519PublicKey& identityKey)
{
    const auto certBytes = base64::decodeStrict(device.cert);
    if (!certBytes)
        throw DirectoryError::malformed(QStringLiteral("证书不是合法 base64"));
    const DeviceCert cert = DeviceCert::parse(*certBytes);
    // Comes before any field of the certificate is used, since until then its contents are only a
    // claim.
    if (!cert.verify(identityKey))
        throw DirectoryError::malformed(QStringLiteral("DeviceCert 签名验证失败——疑似幽灵设备"));
    const DeviceID deviceID = DeviceID::fromHex(device.deviceId);
    // A valid signature shows only that the account issued this certificate. Without this test,
    // the certificate of device A could be listed under the id of device B.
    if (cert.deviceID != deviceID)
        throw DirectoryError::malformed(QStringLiteral("证书中的 deviceId 与目录条目不符"));
    if (cert.userID != userID)
        throw DirectoryError::malformed(QStringLiteral("证书中的 userId 与目录条目不符"));
    // The message key is wrapped to this prekey, so a device without one cannot receive anything.
    if (!device.signedPrekey)
        throw DirectoryError::malformed(QStringLiteral("设备没有 SignedPrekey"));
    const PrekeyDTO& prekey = *device.signedPrekey;
    const auto pub = base64::decodeStrict(prekey.pub);
    const auto sig = base64::decodeStrict(prekey.sig);
    if (!pub || !sig)
        throw DirectoryError::malformed(QStringLiteral("SignedPrekey 不是合法 base64"));
    // The key comes from the checked certificate, not from the directory entry. This ties the
    // prekey to the account's identity key.
    const auto deviceKey = crypto::Ed25519PublicKey::fromRaw(cert.dkSigPub);
    if (!SignedPrekey::verify(*sig, deviceID, prekey.id, *pub, prekey.expiresAt, deviceKey))
        throw DirectoryError::malformed(QStringLiteral("SignedPrekey 签名验证失败"));
    const auto spkPub = crypto::X25519PublicKey::fromRaw(*pub);
    return VerifiedDevice{deviceID, cert, prekey.id, spkPub, prekey.expiresAt};
}

// Without a pinned key, the identity key from the answer is accepted as it stands.
VerifiedPeer verify(const DirectoryDTO& directory, const std::optional<QByteArray>& pinnedIdentityKey)
{
    const UserID userID = UserID::fromHex(directory.userId);
    const auto ikSigPub = base64::decodeStrict(directory.ikSigPub);
    const auto ikDhPub = base64::decodeStrict(directory.ikDhPub);
    const auto dirHead = base64::decodeStrict(directory.dirHead);
    if (!ikSigPub || !ikDhPub || !dirHead)
        throw DirectoryError::malformed(QStringLiteral("目录里的公钥不是合法 base64"));
    // Stands before the device loop because every certificate is checked against this key. A
    // different key fails the whole answer, not just one device.
    if (pinnedIdentityKey && *pinnedIdentityKey != *ikSigPub)
        throw DirectoryError::malformed(QStringLiteral("目录返回的身份密钥与已固定的不一致"));
    const auto identityKey = crypto::Ed25519PublicKey::fromRaw(*ikSigPub);
    const auto agreementKey = crypto::X25519PublicKey::fromRaw(*ikDhPub);

    QList<VerifiedDevice> devices;
    QList<VerifiedPeer::Rejected> rejected;
    for (const DeviceDTO& device : directory.devices) {
        try {
            devices.append(verifyDevice(device, userID, identityKey));
        } catch (const std::exception& error) {
            // One bad entry does not stop the others: three devices with one broken certificate
            // give two usable devices and one rejected.
            rejected.append({device.deviceId, describe(error)});
        }
    }
    // Also reached when the directory lists no devices. The id list is then empty, and
    // resolveDirectTargets relies on that to tell an account without devices from one whose
    // devices all failed.
    if (devices.isEmpty()) {
        QStringList ids;
        for (const auto& entry : rejected)
            ids.append(entry.deviceID);
        throw DirectoryError::noVerifiableDevice(ids);
    }
    return VerifiedPeer{userID, directory.username, identityKey, agreementKey, devices,
                        directory.dirVersion, *dirHead, rejected};
}

} // namespace tessarin::DirectoryVerifier
