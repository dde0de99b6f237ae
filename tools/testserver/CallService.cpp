/*
 * Answers requests for TURN credentials and keeps the push tokens that devices register.
 * Credentials are the same for every caller, with the server list taken from the options. Push
 * tokens are keyed by device and kind, and registering and unregistering must build that key the
 * same way.
 */
#include "tools/testserver/CallService.h"

#include "tools/testserver/JsonReader.h"
#include "tools/testserver/Router.h"
#include "tools/testserver/ServerContext.h"

#include <QJsonArray>

namespace tessarin::testserver {

void CallService::addRoutes(Router& router)
{
    using A = Router::Access;
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/turn/credentials"), A::Token, [this](const Request& r) { return turnCredentials(r); });
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/apns/token"), A::Token, [this](const Request& r) { return registerPushToken(r); });
    router.add(QStringLiteral("DELETE"), QStringLiteral("/v1/apns/token"), A::Token, [this](const Request& r) { return unregisterPushToken(r); });
}

Reply CallService::turnCredentials(const Request&)
{
    return Reply::json({{QStringLiteral("urls"), QJsonArray::fromStringList(m_context.options.turnUrls)},
                        {QStringLiteral("username"), QStringLiteral("tessarin-test")},
                        {QStringLiteral("credential"), QStringLiteral("tessarin-test")},
                        {QStringLiteral("ttl"), 86400}});
}

Reply CallService::registerPushToken(const Request& request)
{
    const JsonReader body(request.body);
    const QString token = body.string(QStringLiteral("token"));
    // The value is read from the body but not stored.
    body.string(QStringLiteral("env"));
    // Both methods fall back to the same kind, so a client that omits it each time reaches the
    // same entry.
    const QString kind = body.has(QStringLiteral("kind")) ? body.string(QStringLiteral("kind")) : QStringLiteral("alert");
    // For device ab12 without a kind the key is ab12/alert.
    m_pushTokens.insert(request.who().deviceId + u'/' + kind, token);
    return Reply::noContent();
}

Reply CallService::unregisterPushToken(const Request& request)
{
    const QString kind = request.query.hasQueryItem(QStringLiteral("kind"))
                             ? request.query.queryItemValue(QStringLiteral("kind"))
                             : QStringLiteral("alert");
    // The answer is 204 whether or not an entry was there.
    m_pushTokens.remove(request.who().deviceId + u'/' + kind);
    return Reply::noContent();
}

} // namespace tessarin::testserver
