/*
 * Turns a Qt HTTP request into a Request, runs it through the checks and the handler, and always
 * comes back with a Reply. handle() refuses by throwing, and dispatch() turns whatever it throws
 * into the JSON error form, so handlers need no error path of their own. Test control acts at both
 * ends: it can fail a request before routing and can lose or hold the finished answer.
 */
#include "tools/testserver/RequestDispatcher.h"

#include "tools/testserver/ApiError.h"
#include "tools/testserver/ClientPolicy.h"
#include "tools/testserver/ServerContext.h"
#include "tools/testserver/TestControl.h"

#include <QHttpServerRequest>
#include <QMetaEnum>

namespace tessarin::testserver {

namespace {

QString methodName(QHttpServerRequest::Method method)
{
    // Qt names the enumerator "Get"; upper case makes it "GET", the spelling the routes are added
    // with.
    return QString::fromLatin1(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method))).toUpper();
}

// Requests an outdated client must still reach: the probe and the policy that tells it why.
bool exemptFromBuildCheck(const QString& path)
{
    return path == u"/healthz" || path == u"/v1/client-policy";
}

} // namespace

Reply RequestDispatcher::dispatch(const QHttpServerRequest& httpRequest)
{
    Request request;
    request.method = methodName(httpRequest.method());
    request.path = httpRequest.url().path();
    request.query = httpRequest.query();
    request.headers = httpRequest.headers();
    request.body = httpRequest.body();

    Reply reply;
    try {
        reply = handle(request);
    } catch (const ApiError& error) {
        reply = Reply::error(error.status(), error.code(), error.message());
    } catch (const std::exception& error) {
        reply = Reply::error(500, QStringLiteral("internal_error"), QString::fromUtf8(error.what()));
    }
    if (m_context.control) {
        // Logged after the catch blocks, so refused requests appear too, with the status they
        // ended in.
        m_context.control->logRequest({request.method, request.path, reply.status});
        // The handler has already run here: its changes stand even though the client sees no
        // answer.
        reply.lost = m_context.control->takeLostAnswer(request.method, request.path);
        // Lost wins over held; holdsAnswers() is not even asked for a lost answer.
        reply.held = !reply.lost && m_context.control->holdsAnswers(request.method, request.path);
    }
    return reply;
}

Reply RequestDispatcher::handle(Request& request)
{
    if (m_context.control) {
        // Comes before routing, so an injected failure leaves the handler and its state untouched.
        if (const auto failure = m_context.control->takeFailure(request.method, request.path))
            throw ApiError(failure->status, failure->code, QStringLiteral("injected failure"));
    }
    const Router::Match match = m_router.find(request.method, request.path);
    if (!match.handler) {
        if (match.pathKnown)
            throw ApiError(405, QStringLiteral("method_not_allowed"), QStringLiteral("method not allowed here"));
        throw ApiError::notFound();
    }
    // Checked before the token, so an outdated client learns that it must upgrade (426) instead of
    // being sent to sign in again (401).
    if (!exemptFromBuildCheck(request.path) && m_policy.refuses(request.header("X-QELV-Build")))
        throw ApiError(426, QStringLiteral("upgrade_required"), QStringLiteral("this client build is too old"));
    if (match.access == Router::Access::Token) {
        const QByteArray authorization = request.header("Authorization");
        if (!authorization.startsWith("Bearer "))
            throw ApiError(401, QStringLiteral("unauthorized"), QStringLiteral("bearer token required"));
        // Position 7 is the first character after "Bearer ", whose trailing space counts.
        request.caller = m_context.accounts.callerForToken(QString::fromLatin1(authorization.mid(7)), ServerContext::now());
        if (!request.caller)
            throw ApiError(401, QStringLiteral("unauthorized"), QStringLiteral("unknown or expired token"));
    }
    request.args = match.args;
    return (*match.handler)(request);
}

} // namespace tessarin::testserver
