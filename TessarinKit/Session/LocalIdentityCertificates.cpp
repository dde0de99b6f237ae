// The device certificate and the signed prekey made from a local identity.

#include "TessarinKit/Session/LocalIdentity.h"

#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/Crypto/SignedPrekey.h"

#include <cmath>

namespace tessarin {

DeviceCert LocalIdentity::makeDeviceCert(Proto::Platform platform, const QDateTime& issuedAt) const
{
    DeviceCert cert;
    cert.certVersion = 1;
    cert.userID = userID;
    cert.deviceID = deviceID;
    cert.dkSigPub = dkSig.publicKey().raw();
    cert.dkDhPub = dkDh.publicKey().raw();
    cert.platform = platform;
    cert.issuedAt = issuedAt.toMSecsSinceEpoch();
    cert.sign(ikSig);
    return cert;
}

LocalIdentity::SignedPrekeyUpload LocalIdentity::makeSignedPrekey(double validForSeconds, const QDateTime& from) const
{
    SignedPrekeyUpload upload;
    upload.spkExpiresAt = from.toMSecsSinceEpoch() + static_cast<qint64>(std::trunc(validForSeconds * 1000.0));
    upload.spkPub = spk.publicKey().raw();
    // The device key signs its prekeys; the identity key signs only certificates.
    upload.spkSig = SignedPrekey::sign(deviceID, spkID, upload.spkPub, upload.spkExpiresAt, dkSig);
    return upload;
}

} // namespace tessarin
