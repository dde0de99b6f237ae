/*
 * Chooses a server base by probing candidates in list order and caching the first healthy one. The
 * list is fixed at construction; with a single entry select() returns it unprobed, otherwise it
 * tries the cached choice, then skips marked bases and awaits probe() for the others. markFailed()
 * bars a base for a while and ends the cached choice. The router may be gone when a co_await
 * returns, so the code after one checks a QPointer before it touches members.
 */
#include "TessarinCore/Connection/TessarinEndpointRouter.h"

#include "TessarinCore/Connection/NetworkError.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Connection/TessarinServer.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <chrono>
#include <limits>
#include <memory>

namespace tessarin {

namespace {
constexpr qint64 selectionLifetimeMs = 30'000;
constexpr qint64 failureMarkMs = 15'000;
constexpr int probeTimeoutMs = 3'000;
constexpr qint64 maxHealthBody = 4096;
// No clock value is below this, so `m_clock() < m_expires` is false and select() looks afresh.
constexpr qint64 distantPast = std::numeric_limits<qint64>::min();

qint64 monotonicMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Deletion is deferred because the coroutine may resume inside the reply's own finished signal,
// where deleting at once would destroy the sender.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
} // namespace

TessarinEndpointRouter::TessarinEndpointRouter(const QUrl& baseURL, QNetworkAccessManager* network, Clock clock,
                                               const TessarinServer::Endpoints& endpoints, QObject* parent)
    : QObject(parent)
    , m_candidates(candidates(baseURL, endpoints))
    , m_network(network)
    , m_clock(clock ? std::move(clock) : Clock(monotonicMillis))
    , m_expires(distantPast)
{
}

TessarinEndpointRouter::~TessarinEndpointRouter()
{
    // A probe's reply may die with its network access manager; finish it first, so the
    // waiting select() ends instead of staying suspended for good.
    ++m_cancellations;
    // The list is emptied first: abort() may resume probe() right here, and its removeAll() would
    // otherwise change the list under this loop.
    for (const QPointer<QNetworkReply>& reply : std::exchange(m_probes, {}))
        if (reply)
            reply->abort();
}

void TessarinEndpointRouter::cancel()
{
    ++m_cancellations;
    for (const QPointer<QNetworkReply>& reply : std::as_const(m_probes))
        if (reply)
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

QList<QUrl> TessarinEndpointRouter::candidates(const QUrl& url, const TessarinServer::Endpoints& endpoints)
{
    const auto builtIn = [&] {
        if (url.scheme() != QLatin1String("https"))
            return false;
        if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment())
            return false;
        if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
            return false;
        if (url.host().isEmpty())
            return false;
        const QString host = url.host().toLower();
        // Without a port in the URL this is -1: the primary host matches with none or 443, but not
        // with 8443; the other two hosts need 2053.
        const int port = url.port();
        if (host == endpoints.primary.host() && (port == -1 || port == 443))
            return true;
        if (host == endpoints.fallback.host() && port == 2053)
            return true;
        return host == endpoints.aliasHost.toLower() && port == 2053;
    };
    if (builtIn())
        return {endpoints.primary, endpoints.fallback};
    return {url};
}

QCoro::Task<QUrl> TessarinEndpointRouter::select()
{
    // Results are copied out: the task's promise takes what it returns by moving.
    if (m_candidates.size() == 1)
        co_return QUrl(m_candidates.constFirst());
    if (m_selected && m_clock() < m_expires)
        co_return QUrl(*m_selected);

    QPointer<TessarinEndpointRouter> self(this);
    // Compared after each probe, so cancel() ends the calls running at that moment, while a later
    // select() starts from the new count.
    const quint64 cancellations = m_cancellations;
    const QList<QUrl> candidates = m_candidates;
    for (const QUrl& candidate : candidates) {
        // A mark set at 1,000 ms lasts to 16,000: at 15,999 the base is skipped, at 16,000 it is
        // probed again. An unhealthy probe sets no mark.
        const auto mark = m_failed.constFind(candidate);
        if (mark != m_failed.constEnd() && m_clock() < *mark)
            continue;
        const bool healthy = co_await probe(candidate);
        if (!self || m_cancellations != cancellations)
            throw OperationCancelled();
        if (!healthy)
            continue;
        m_selected = candidate;
        m_expires = m_clock() + selectionLifetimeMs;
        co_return QUrl(candidate);
    }
    throw NetworkError(NetworkError::Kind::cannotConnectToHost, QStringLiteral("无法连接到服务器"));
}

void TessarinEndpointRouter::markFailed(const QUrl& url)
{
    m_failed.insert(url, m_clock() + failureMarkMs);
    // Ends the cached choice even when url is another base, so the next select() starts from the
    // top of the list.
    m_expires = distantPast;
}

QCoro::Task<bool> TessarinEndpointRouter::probe(QUrl candidate)
{
    QUrl url = candidate;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("healthz"));

    QNetworkRequest request(url);
    request.setTransferTimeout(probeTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(m_network->get(request));
    // Stop reading a body that cannot be a health answer.
    auto oversized = std::make_shared<bool>(false);
    QNetworkReply* raw = reply.get();
    // The flag is shared because this slot lives until the reply is deleted, after the coroutine's
    // frame has gone; it also limits abort() to one call.
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, oversized](qint64 received, qint64) {
        if (received > maxHealthBody && !*oversized) {
            *oversized = true;
            raw->abort();
        }
    });
    m_probes.append(raw);
    QPointer<TessarinEndpointRouter> self(this);
    co_await reply.get();
    if (self)
        m_probes.removeAll(raw);

    if (*oversized || reply->error() != QNetworkReply::NoError)
        co_return false;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return false;
    // An answer redirected to another host proves nothing about the candidate itself.
    if (reply->url().host() != candidate.host())
        co_return false;
    const QByteArray body = reply->readAll();
    if (body.size() > maxHealthBody)
        co_return false;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        co_return false;
    const QJsonValue ok = document.object().value(QLatin1String("ok"));
    // Only a JSON true counts: 1 or "true" leaves the base unhealthy.
    co_return ok.isBool() && ok.toBool();
}

} // namespace tessarin
