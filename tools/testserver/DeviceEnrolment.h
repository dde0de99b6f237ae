#pragma once

#include "tools/testserver/AccountStore.h"

namespace tessarin::testserver {

class JsonReader;
struct ServerContext;

// The device part of a registration or of adding a device: certificate, platform and first
// signed prekey, each checked before the device may join the directory.
namespace DeviceEnrolment {

AccountStore::Device checkedDevice(const ServerContext& context, const JsonReader& body, const QString& userId,
                                   const QByteArray& identityKey);

// Reads "spkId", "spkPub", "spkSig", "spkExpiresAt" and checks the signature with the
// device's signing key.
AccountStore::Prekey checkedPrekey(const JsonReader& body, const QString& deviceId, const QByteArray& deviceSigningKey);

} // namespace DeviceEnrolment

} // namespace tessarin::testserver
