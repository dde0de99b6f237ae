/*
 * Turns the device fields of a request body into a directory record, throwing an ApiError at the
 * first check that fails. The certificate is verified with the account's identity key, and the
 * signing key it carries then verifies the prekey, so trust runs from account to device to prekey.
 * Nothing is stored here; the caller adds the returned record.
 */
#include "tools/testserver/DeviceEnrolment.h"

#include "tools/testserver/ApiError.h"
#include "tools/testserver/CertificateCheck.h"
#include "tools/testserver/JsonReader.h"
#include "tools/testserver/ServerContext.h"

namespace tessarin::testserver {

AccountStore::Prekey DeviceEnrolment::checkedPrekey(const JsonReader& body, const QString& deviceId,
                                                    const QByteArray& deviceSigningKey)
{
    AccountStore::Prekey prekey;
    // The bounds match quint32, so the cast cannot wrap a larger number into a different id.
    prekey.id = quint32(body.integer(QStringLiteral("spkId"), 0, std::numeric_limits<quint32>::max()));
    prekey.pub = body.bytes(QStringLiteral("spkPub"), 32);
    prekey.sig = body.bytes(QStringLiteral("spkSig"));
    prekey.expiresAt = body.integer(QStringLiteral("spkExpiresAt"), std::numeric_limits<qint64>::min(),
                                    std::numeric_limits<qint64>::max());
    if (!CertificateCheck::prekey(deviceSigningKey, deviceId, prekey.id, prekey.pub, prekey.expiresAt, prekey.sig))
        throw ApiError(400, QStringLiteral("bad_prekey"), QStringLiteral("signed prekey signature does not verify"));
    return prekey;
}

AccountStore::Device DeviceEnrolment::checkedDevice(const ServerContext& context, const JsonReader& body,
                                                    const QString& userId, const QByteArray& identityKey)
{
    const QString deviceId = body.id(QStringLiteral("deviceId"));
    const QByteArray cert = body.bytes(QStringLiteral("deviceCert"));
    const int platform = int(body.integer(QStringLiteral("platform"), 1, 4));

    if (context.accounts.device(deviceId))
        throw ApiError(409, QStringLiteral("device_exists"), QStringLiteral("device already registered"));
    const auto certified = CertificateCheck::certificate(cert, identityKey);
    if (!certified)
        throw ApiError(400, QStringLiteral("bad_certificate"), QStringLiteral("device certificate does not verify"));
    // A valid signature is not enough: a certificate issued for another device of the same account
    // would also verify, so both ids must match.
    if (certified->userId != userId || certified->deviceId != deviceId)
        throw ApiError(400, QStringLiteral("bad_certificate"), QStringLiteral("certificate names another user or device"));

    AccountStore::Device device;
    device.deviceId = deviceId;
    device.userId = userId;
    device.platform = platform;
    device.cert = cert;
    device.dkSigPub = certified->dkSigPub;
    // The key comes from the verified certificate, not from a body field, which is why this step
    // follows the certificate checks.
    device.prekey = checkedPrekey(body, deviceId, certified->dkSigPub);
    device.createdAt = ServerContext::now();
    return device;
}

} // namespace tessarin::testserver
