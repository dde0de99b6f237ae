/*
 * Serves a test server's account routes: registration and login by signed challenge. A client
 * fetches a nonce from challenge(), signs it and posts it to verify(), which spends the nonce and
 * answers with a token; logout() drops that token. Users, devices, nonces and tokens live in the
 * shared context's account store. Handlers refuse a request by throwing ApiError, and
 * registration, login and logout call markChanged() after altering the store.
 */
#include "tools/testserver/AccountService.h"

#include "TessarinCore/Identifiers/Base64.h"

#include "tools/testserver/ApiError.h"
#include "tools/testserver/CertificateCheck.h"
#include "tools/testserver/DeviceEnrolment.h"
#include "tools/testserver/JsonReader.h"
#include "tools/testserver/Router.h"
#include "tools/testserver/ServerContext.h"
#include "tools/testserver/WireBytes.h"

namespace tessarin::testserver {

namespace {
constexpr int maxUsernameLength = 64;
}

void AccountService::addRoutes(Router& router)
{
    using A = Router::Access;
    // The first three are public because a caller has no token before verify() has answered. The
    // handlers capture `this`, so the service must outlive the router.
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/register"), A::Public, [this](const Request& r) { return registerAccount(r); });
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/auth/challenge"), A::Public, [this](const Request& r) { return challenge(r); });
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/auth/verify"), A::Public, [this](const Request& r) { return verify(r); });
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout"), A::Token, [this](const Request& r) { return logout(r); });
}

Reply AccountService::registerAccount(const Request& request)
{
    const JsonReader body(request.body);
    const QString inviteCode = body.string(QStringLiteral("inviteCode"));
    // Trimmed before the length and duplicate checks, so "  anna " counts as 4 characters and is
    // stored as "anna".
    const QString username = body.string(QStringLiteral("username")).trimmed();
    const QString userId = body.id(QStringLiteral("userId"));
    const QByteArray ikSigPub = body.bytes(QStringLiteral("ikSigPub"), 32);
    const QByteArray ikDhPub = body.bytes(QStringLiteral("ikDhPub"), 32);

    const QStringList& codes = m_context.options.inviteCodes;
    // With no codes configured the check is skipped and registration is open.
    if (!codes.isEmpty() && !codes.contains(inviteCode))
        throw ApiError(403, QStringLiteral("invalid_invite"), QStringLiteral("邀请码无效"));
    if (username.isEmpty() || username.size() > maxUsernameLength)
        throw ApiError::badRequest(QStringLiteral("username must hold 1 to 64 characters"));
    if (m_context.accounts.userByName(username))
        throw ApiError(409, QStringLiteral("username_taken"), QStringLiteral("这个用户名已被占用，请换一个"));
    if (m_context.accounts.user(userId))
        throw ApiError(409, QStringLiteral("user_exists"), QStringLiteral("user id already registered"));

    AccountStore::Device device = DeviceEnrolment::checkedDevice(m_context, body, userId, ikSigPub);

    AccountStore::User user;
    user.userId = userId;
    user.username = username;
    user.ikSigPub = ikSigPub;
    user.ikDhPub = ikDhPub;
    m_context.accounts.addUser(user, std::move(device));
    m_context.markChanged();

    // Read back from the store, because dirVersion and dirHead are not set on the local `user`
    // above and the reply needs them.
    const AccountStore::User* stored = m_context.accounts.user(userId);
    return Reply::json({{QStringLiteral("userId"), userId},
                        {QStringLiteral("username"), username},
                        {QStringLiteral("dirVersion"), stored->dirVersion},
                        {QStringLiteral("dirHead"), b64(stored->dirHead)}});
}

Reply AccountService::challenge(const Request&)
{
    // The lifetime is in seconds and the expiry in milliseconds: 60 would add 60000. The reply's
    // expiresIn stays in seconds.
    const QString nonce = m_context.accounts.issueNonce(ServerContext::now() + challengeLifetime * 1000);
    return Reply::json({{QStringLiteral("nonce"), nonce}, {QStringLiteral("expiresIn"), challengeLifetime}});
}

Reply AccountService::verify(const Request& request)
{
    const JsonReader body(request.body);
    const QString deviceId = body.id(QStringLiteral("deviceId"));
    const QString nonceText = body.string(QStringLiteral("nonce"));
    const QByteArray sig = body.bytes(QStringLiteral("sig"));

    // Taken before the device and the signature are checked, so a failed login spends its nonce
    // too and a retry needs a new challenge.
    if (!m_context.accounts.takeNonce(nonceText, ServerContext::now()))
        throw ApiError(401, QStringLiteral("bad_challenge"), QStringLiteral("unknown, used or expired challenge"));
    const AccountStore::Device* device = m_context.accounts.device(deviceId);
    if (!device)
        throw ApiError(401, QStringLiteral("unknown_device"), QStringLiteral("device not registered"));
    if (device->revoked)
        throw ApiError(401, QStringLiteral("device_revoked"), QStringLiteral("device has been revoked"));
    // The store looks the nonce up by its Base64 text, while the signature check gets the decoded
    // bytes; text that doesn't decode is refused as a bad signature.
    const auto nonce = base64::decodeStrict(nonceText);
    if (!nonce || !CertificateCheck::login(device->dkSigPub, *nonce, deviceId, sig))
        throw ApiError(401, QStringLiteral("bad_signature"), QStringLiteral("login signature does not verify"));

    // 1000LL makes the product at least 64 bits wide; a 32-bit one would overflow above 2147483
    // seconds, a little under 25 days.
    const QString token = m_context.accounts.issueToken(device->userId, deviceId, ServerContext::now() + tokenLifetime * 1000LL);
    m_context.markChanged();
    return Reply::json({{QStringLiteral("token"), token},
                        {QStringLiteral("userId"), device->userId},
                        {QStringLiteral("deviceId"), deviceId},
                        {QStringLiteral("expiresIn"), tokenLifetime}});
}

Reply AccountService::logout(const Request& request)
{
    // The route requires a token, so the request has one to drop.
    m_context.accounts.dropToken(request.who().token);
    m_context.markChanged();
    return Reply::noContent();
}

} // namespace tessarin::testserver
