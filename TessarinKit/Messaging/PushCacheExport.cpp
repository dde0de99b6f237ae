/*
 * Builds the push-preview entry for a device only when its certificate names the same user and
 * device as the records and verifies under the contact's Ed25519 identity key.
 */
#include "TessarinKit/Messaging/PushCacheExport.h"

#include "Platform/Crypto/Ed25519.h"
#include "TessarinCore/Crypto/DeviceCert.h"

namespace tessarin::PushCacheExport {

std::optional<PushCacheSender> sender(const ContactRecord& contact, const PeerDeviceRecord& device)
{
    // A pending identity change ends here, before a bad certificate or key could throw.
    if (contact.identityChangedAt)
        return std::nullopt;
    const DeviceCert cert = DeviceCert::parse(device.cert);
    const crypto::Ed25519PublicKey identityKey = crypto::Ed25519PublicKey::fromRaw(contact.ikSigPub);
    if (device.userID != contact.userID || cert.userID != contact.userID || cert.deviceID != device.deviceID
        || !cert.verify(identityKey))
        throw ExportError::inconsistentDevice();
    return PushCacheSender{contact.ikSigPub, contact.ikDhPub, device.cert, contact.displayName()};
}

} // namespace tessarin::PushCacheExport
