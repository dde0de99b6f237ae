/*
 * Holds short-lived sessions under an id the client chooses: create opens one, post puts a blob
 * into it once, and fetch hands the blob out. The handlers reach a session through liveSession,
 * which first drops the expired ones, so no timer is needed. Sessions are kept in memory in
 * m_sessions.
 */
#include "tools/testserver/LinkService.h"

#include "tools/testserver/ApiError.h"
#include "tools/testserver/JsonReader.h"
#include "tools/testserver/PathIds.h"
#include "tools/testserver/Router.h"
#include "tools/testserver/ServerContext.h"
#include "tools/testserver/WireBytes.h"

namespace tessarin::testserver {

void LinkService::addRoutes(Router& router)
{
    using A = Router::Access;
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/link/sessions"), A::Public, [this](const Request& r) { return create(r); });
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/link/sessions/*"), A::Token, [this](const Request& r) { return post(r); });
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/link/sessions/*"), A::Public, [this](const Request& r) { return fetch(r); });
}

// Sweeps the whole table on each call; a session is gone at the very millisecond it expires. The
// pointer refers into the hash, so it must not be kept across an insertion or the next sweep.
LinkService::Session* LinkService::liveSession(const QString& sessionId)
{
    const qint64 now = ServerContext::now();
    m_sessions.removeIf([now](const auto& entry) { return entry.value().expiresAt <= now; });
    const auto it = m_sessions.find(sessionId);
    return it == m_sessions.end() ? nullptr : &*it;
}

Reply LinkService::create(const Request& request)
{
    const QString sessionId = JsonReader(request.body).id(QStringLiteral("sessionId"));
    if (liveSession(sessionId))
        throw ApiError(409, QStringLiteral("session_exists"), QStringLiteral("link session already exists"));
    // Times are in milliseconds: 600 seconds become 600000, and the LL factor makes the product
    // 64-bit.
    m_sessions.insert(sessionId, {ServerContext::now() + lifetimeSeconds * 1000LL, false, {}, {}});
    return Reply::json({{QStringLiteral("expiresIn"), lifetimeSeconds}});
}

Reply LinkService::post(const Request& request)
{
    Session* session = liveSession(pathId(request, 0));
    if (!session)
        throw ApiError::notFound();
    const QByteArray blob = JsonReader(request.body).bytes(QStringLiteral("blob"));
    if (blob.size() > maxBlobBytes)
        throw ApiError(413, QStringLiteral("too_large"), QStringLiteral("link blob too large"));
    // A flag marks the claim rather than a non-empty blob, so an empty blob claims the session
    // too. An oversized blob was refused above and leaves it open.
    if (session->posted)
        throw ApiError(409, QStringLiteral("link_taken"), QStringLiteral("link session already answered"));
    session->posted = true;
    session->blob = blob;
    session->posterDeviceId = request.who().deviceId;
    return Reply::noContent();
}

Reply LinkService::fetch(const Request& request)
{
    const Session* session = liveSession(pathId(request, 0));
    if (!session)
        throw ApiError::notFound();
    // No content means "not answered yet", so the client can poll. Reading does not remove the
    // blob; it can be fetched again until the session expires.
    if (!session->posted)
        return Reply::noContent();
    return Reply::json({{QStringLiteral("blob"), b64(session->blob)}});
}

} // namespace tessarin::testserver
