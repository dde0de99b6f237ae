/*
 * Serves the key directory and lets a signed-in device manage its account's devices, prekey and
 * certificate. Handlers take the caller's identity from the request, read the body, check it
 * against the account store and change the store after the checks have passed, so a thrown
 * ApiError leaves it as it was. Successful changes are followed by markChanged. The two directory
 * routes share directoryOf, and the hub supplies online state and closes the socket of a revoked
 * device.
 */
#include "tools/testserver/DirectoryService.h"

#include "tools/testserver/ApiError.h"
#include "tools/testserver/CertificateCheck.h"
#include "tools/testserver/DeliveryHub.h"
#include "tools/testserver/DeviceEnrolment.h"
#include "tools/testserver/JsonReader.h"
#include "tools/testserver/PathIds.h"
#include "tools/testserver/Router.h"
#include "tools/testserver/ServerContext.h"
#include "tools/testserver/WireBytes.h"

#include <QJsonArray>

namespace tessarin::testserver {

namespace {

QJsonObject prekeyJson(const AccountStore::Prekey& prekey)
{
    // Widened to qint64 to keep the full quint32 range: 4294967295 would not fit a 32-bit signed
    // integer.
    return {{QStringLiteral("id"), qint64(prekey.id)},
            {QStringLiteral("pub"), b64(prekey.pub)},
            {QStringLiteral("sig"), b64(prekey.sig)},
            {QStringLiteral("expiresAt"), prekey.expiresAt}};
}

// Used in the replies about the caller's own devices; directoryOf sends the numeric code instead.
// The fallback covers codes outside the 1 to 4 that request bodies may carry.
QString platformName(int code)
{
    switch (code) {
    case 1: return QStringLiteral("ios");
    case 2: return QStringLiteral("macos");
    case 3: return QStringLiteral("windows");
    case 4: return QStringLiteral("android");
    default: return QStringLiteral("unknown");
    }
}

} // namespace

void DirectoryService::addRoutes(Router& router)
{
    using A = Router::Access;
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/keys/bulk"), A::Token, [this](const Request& r) { return bulkDirectory(r); });
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/keys/*"), A::Token, [this](const Request& r) { return directory(r); });
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/devices"), A::Token, [this](const Request& r) { return addDevice(r); });
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/devices"), A::Token, [this](const Request& r) { return ownDevices(r); });
    router.add(QStringLiteral("PUT"), QStringLiteral("/v1/devices/self/certificate"), A::Token, [this](const Request& r) { return replaceCertificate(r); });
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/devices/*/revoke"), A::Token, [this](const Request& r) { return revokeDevice(r); });
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/prekeys"), A::Token, [this](const Request& r) { return uploadPrekey(r); });
}

QJsonObject DirectoryService::directoryOf(const QString& userId) const
{
    const AccountStore::User* user = m_context.accounts.user(userId);
    // An unknown user becomes a not-found answer for the single lookup. The bulk route has to test
    // for the user first to avoid this throw.
    if (!user)
        throw ApiError::notFound();
    QJsonArray devices;
    for (const AccountStore::Device* device : m_context.accounts.devicesOf(userId, false)) {
        QJsonArray previous;
        for (const AccountStore::Prekey& prekey : device->previousPrekeys)
            previous.append(prekeyJson(prekey));
        QJsonObject entry{{QStringLiteral("deviceId"), device->deviceId},
                          {QStringLiteral("platform"), device->platform},
                          {QStringLiteral("cert"), b64(device->cert)},
                          {QStringLiteral("signedPrekey"), prekeyJson(device->prekey)}};
        // The field is present just when older prekeys exist, so a reader must treat its absence
        // as an empty list.
        if (!previous.isEmpty())
            entry.insert(QStringLiteral("prevPrekeys"), previous);
        devices.append(entry);
    }
    return {{QStringLiteral("userId"), user->userId},
            {QStringLiteral("username"), user->username},
            {QStringLiteral("ikSigPub"), b64(user->ikSigPub)},
            {QStringLiteral("ikDhPub"), b64(user->ikDhPub)},
            {QStringLiteral("devices"), devices},
            {QStringLiteral("dirVersion"), user->dirVersion},
            {QStringLiteral("dirHead"), b64(user->dirHead)}};
}

Reply DirectoryService::directory(const Request& request)
{
    return Reply::json(directoryOf(pathId(request, 0)));
}

Reply DirectoryService::bulkDirectory(const Request& request)
{
    const QStringList userIds = JsonReader(request.body).ids(QStringLiteral("userIds"));
    // Checked before any directory is built, so an oversized request is refused as a whole and not
    // cut to the limit.
    if (userIds.size() > maxBulkUsers)
        throw ApiError::badRequest(QStringLiteral("too many user ids"));
    // Unknown users are left out; the client matches directories by their own user id.
    QJsonArray directories;
    for (const QString& userId : userIds) {
        // Without this test one unknown id would make directoryOf throw and lose the answer for
        // the remaining users.
        if (m_context.accounts.user(userId))
            directories.append(directoryOf(userId));
    }
    return Reply::json({{QStringLiteral("directories"), directories}});
}

Reply DirectoryService::addDevice(const Request& request)
{
    const JsonReader body(request.body);
    const QString userId = request.who().userId;
    const AccountStore::User* user = m_context.accounts.user(userId);
    // The user id comes from the caller's token and the identity key from the stored account, so
    // the body cannot enrol a device under another user. A device id already registered ends here
    // with 409.
    AccountStore::Device device = DeviceEnrolment::checkedDevice(m_context, body, userId, user->ikSigPub);
    m_context.accounts.addDevice(std::move(device));
    m_context.markChanged();
    return Reply::noContent();
}

Reply DirectoryService::ownDevices(const Request& request)
{
    QJsonArray devices;
    for (const AccountStore::Device* device : m_context.accounts.devicesOf(request.who().userId, false)) {
        // These fields go to the account's own devices; online and current are worked out per
        // request, from the hub's socket map and the caller's device id.
        devices.append(QJsonObject{{QStringLiteral("deviceId"), device->deviceId},
                                   {QStringLiteral("platform"), platformName(device->platform)},
                                   {QStringLiteral("createdAt"), device->createdAt},
                                   {QStringLiteral("lastSeenAt"), device->lastSeenAt},
                                   {QStringLiteral("online"), m_context.hub->isOnline(device->deviceId)},
                                   {QStringLiteral("current"), device->deviceId == request.who().deviceId}});
    }
    return Reply::json({{QStringLiteral("devices"), devices}});
}

Reply DirectoryService::revokeDevice(const Request& request)
{
    const QString deviceId = pathId(request, 0);
    const AccountStore::Device* device = m_context.accounts.device(deviceId);
    // An unknown device and one of another user get the same answer, so the reply does not reveal
    // that a foreign id exists. The calling device passes this test too and can revoke itself.
    if (!device || device->userId != request.who().userId)
        throw ApiError::notFound();
    m_context.accounts.revokeDevice(deviceId);
    // Closed after the store has marked the device revoked, so handleSend already skips it as a
    // recipient while the socket shuts down.
    m_context.hub->closeDevice(deviceId);
    m_context.markChanged();
    return Reply::noContent();
}

Reply DirectoryService::uploadPrekey(const Request& request)
{
    const Caller& caller = request.who();
    const AccountStore::Device* device = m_context.accounts.device(caller.deviceId);
    // Verified with the signing key stored for the calling device, so a device can replace its own
    // prekey but not that of another.
    const AccountStore::Prekey prekey =
        DeviceEnrolment::checkedPrekey(JsonReader(request.body), caller.deviceId, device->dkSigPub);
    const AccountStore::Prekey& current = device->prekey;
    // A client that missed the first reply may repeat the upload; an identical prekey succeeds
    // without touching the store. This test must come before the id comparison, which would refuse
    // the equal id.
    if (prekey.id == current.id && prekey.pub == current.pub && prekey.sig == current.sig
        && prekey.expiresAt == current.expiresAt)
        return Reply::noContent(); // the same upload again
    // Ids must rise. With current id 5, a changed prekey under id 5 or any id 4 gets 409, while id
    // 6 replaces it; gaps are allowed.
    if (prekey.id <= current.id)
        throw ApiError(409, QStringLiteral("stale_prekey"), QStringLiteral("prekey id must be higher than the current one"));
    m_context.accounts.replacePrekey(caller.deviceId, prekey);
    m_context.markChanged();
    return Reply::noContent();
}

Reply DirectoryService::replaceCertificate(const Request& request)
{
    const JsonReader body(request.body);
    const Caller& caller = request.who();
    const int platform = int(body.integer(QStringLiteral("platform"), 1, 4));
    const QByteArray cert = body.bytes(QStringLiteral("deviceCert"));
    const AccountStore::User* user = m_context.accounts.user(caller.userId);
    const auto certified = CertificateCheck::certificate(cert, user->ikSigPub);
    // Failed verification and a certificate for another user or device share one error. The null
    // test comes first because the id comparisons dereference the result.
    if (!certified || certified->userId != caller.userId || certified->deviceId != caller.deviceId)
        throw ApiError(400, QStringLiteral("bad_certificate"), QStringLiteral("device certificate does not verify"));
    // Only the platform may change: the listed prekey is signed with the device key.
    if (certified->dkSigPub != m_context.accounts.device(caller.deviceId)->dkSigPub)
        throw ApiError(400, QStringLiteral("bad_certificate"), QStringLiteral("certificate carries other device keys"));
    m_context.accounts.replaceCertificate(caller.deviceId, platform, cert);
    m_context.markChanged();
    // Looked up again after the replacement, so the reply carries the directory version and head
    // as they stand after it.
    const AccountStore::User* updated = m_context.accounts.user(caller.userId);
    return Reply::json({{QStringLiteral("deviceId"), caller.deviceId},
                        {QStringLiteral("platform"), platformName(platform)},
                        {QStringLiteral("dirVersion"), updated->dirVersion},
                        {QStringLiteral("dirHead"), b64(updated->dirHead)}});
}

} // namespace tessarin::testserver
