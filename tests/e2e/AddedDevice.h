#pragma once

// A further device of an account, registered with the server as the device-link flow leaves it:
// the account's user and identity keys, a device key and signed prekey of its own.

#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"
#include "TessarinKit/Session/LocalIdentity.h"
#include "tests/support/RunTask.h"

#include <QDateTime>

namespace tessarin::test {

// The new device's identity, already added to the account through the owner's API client.
inline LocalIdentity registerAddedDevice(const LocalIdentity& first, APIClient& ownerApi, const QDateTime& now)
{
    LocalIdentity identity = LocalIdentity::generate(first.username);
    identity.userID = first.userID;
    identity.ikSig = first.ikSig;
    identity.ikDh = first.ikDh;
    identity.adk = first.adk;
    const DeviceCert cert = identity.makeDeviceCert(Proto::Platform::macOS, now);
    const auto prekey = identity.makeSignedPrekey(604800, now);
    AddDeviceRequest request;
    request.deviceId = identity.deviceID.hex();
    request.deviceCert = base64::encode(cert.serialized());
    request.platform = 2;
    request.spkId = 0;
    request.spkPub = base64::encode(prekey.spkPub);
    request.spkSig = base64::encode(prekey.spkSig);
    request.spkExpiresAt = prekey.spkExpiresAt;
    runTask(ownerApi.addDevice(request));
    return identity;
}

} // namespace tessarin::test
