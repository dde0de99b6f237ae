#include "TessarinKit/API/APIClient.h"

#include "TessarinKit/API/APIError.h"
#include "TessarinKit/API/AnswerLimit.h"
#include "TessarinKit/API/EndpointRoutes.h"
#include "TessarinCore/Json/JsonReader.h"

#include "TessarinCore/Connection/HttpClient.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Connection/TessarinEndpointRouter.h"
#include "TessarinCore/Protocol/ClientReleaseIdentity.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <climits>
#include <coroutine>
#include <memory>

namespace tessarin {

namespace {
// The endpoint router, created once with the client and kept for its life.
class RouterRoutes final : public EndpointRoutes {
public:
    RouterRoutes(const QUrl& base, QNetworkAccessManager* session) : m_router(base, session) {}
    QCoro::Task<QUrl> select() override { return m_router.select(); }
    QCoro::Task<void> markFailed(QUrl baseURL) override
    {
        m_router.markFailed(baseURL);
        co_return;
    }

private:
    TessarinEndpointRouter m_router;
};

// Errors below the HTTP layer (connection, TLS, time-out, cancelled, proxy, broken framing):
// the answer, if any arrived, is incomplete. Error statuses map to other codes (400 to
// ProtocolInvalidOperationError among them) and are classified by their status.
bool isTransferFailure(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

struct ErrorEnvelope {
    QString code = QStringLiteral("unknown");
    QString message;
};

ErrorEnvelope readErrorEnvelope(const QByteArray& body)
{
    try {
        const JsonReader error = JsonReader::document(body).object(QStringLiteral("error"));
        return ErrorEnvelope{error.string(QStringLiteral("code")), error.string(QStringLiteral("message"))};
    } catch (const JsonDecodeError&) {
        return ErrorEnvelope{};
    }
}

// Waits for a reply to finish. A reply deleted unfinished, as its network manager deletes it when
// its client goes, ends the wait as well, on a later turn, rather than never.
class ReplyEnd {
public:
    explicit ReplyEnd(QNetworkReply* reply) : m_reply(reply) {}
    bool await_ready() const { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiter) const
    {
        const auto resumed = std::make_shared<bool>(false);
        auto resume = [waiter, resumed] {
            if (!std::exchange(*resumed, true))
                waiter.resume();
        };
        QObject::connect(m_reply, &QNetworkReply::finished, m_reply, resume);
        QObject::connect(m_reply, &QObject::destroyed, [resume] { QTimer::singleShot(0, resume); });
    }
    void await_resume() const noexcept {}

private:
    QNetworkReply* m_reply;
};

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// Above the largest answer the client can be sent: a sync page of 100 items at the server's
// 256 KiB each comes to about 35 MB. Past it an answer is held whole and parsed on the main thread.
constexpr qint64 maxAnswerBytes = 64LL * 1024 * 1024;
} // namespace

APIClient::APIClient(Configuration configuration, QNetworkAccessManager* session, QObject* parent)
    : APIClient(std::move(configuration), nullptr, session, parent)
{
}

APIClient::APIClient(Configuration configuration, std::unique_ptr<EndpointRoutes> routes,
                     QNetworkAccessManager* session, QObject* parent)
    : QObject(parent),
      m_config(std::move(configuration)),
      m_session(session ? session : new QNetworkAccessManager(this)),
      m_http(new HttpClient(this)),
      m_routes(std::move(routes))
{
    if (!m_routes)
        m_routes = std::make_unique<RouterRoutes>(m_config.baseURL, m_session);
}

APIClient::~APIClient() = default;

void APIClient::setToken(std::optional<QString> token)
{
    m_token = std::move(token);
}

std::optional<QString> APIClient::token() const
{
    return m_token;
}

QUrl APIClient::webSocketURL() const
{
    // QUrl keeps schemes in lower case, so "HTTPS://" also gets a secure socket.
    QUrl url = m_config.baseURL;
    url.setScheme(m_config.baseURL.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/v1/ws"));
    return url;
}

QCoro::Task<QUrl> APIClient::currentBaseURL()
{
    QUrl base;
    try {
        base = co_await m_routes->select();
    } catch (const OperationCancelled&) {
        throw OperationCancelled();
    } catch (const std::exception& error) {
        throw APIError::transport(QString::fromUtf8(error.what()));
    }
    co_return base;
}

QUrl APIClient::requestURL(const QUrl& base, const QString& path, const QueryItems& query)
{
    QUrl url = base;
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    if (!query.isEmpty()) {
        QUrlQuery items;
        for (const auto& [name, value] : query)
            items.addQueryItem(name, value);
        url.setQuery(items);
    }
    return url;
}

QNetworkRequest APIClient::baseRequest(const QUrl& base, const QString& path, const QueryItems& query,
                                       double minimumTimeout) const
{
    QNetworkRequest request(requestURL(base, path, query));
    ClientReleaseIdentity::apply(request);
    const double seconds = std::max(m_config.timeout, minimumTimeout);
    request.setTransferTimeout(static_cast<int>(std::min(seconds * 1000, double(INT_MAX))));
    return request;
}

QByteArray APIClient::bearer(const QUrl& url) const
{
    if (!m_token)
        throw APIError::unauthorized();
    // The bearer token is the account's key to the server: never in clear text over a network.
    if (url.scheme() != QLatin1String("https") && !isLoopbackHost(url.host()))
        throw APIError::transport(QStringLiteral("拒绝通过未加密的连接发送登录凭据"));
    return "Bearer " + m_token->toUtf8();
}

void APIClient::authorize(QNetworkRequest& request) const
{
    request.setRawHeader("Authorization", bearer(request.url()));
}

QCoro::Task<int> APIClient::finishTransfer(QUrl base, QNetworkReply* reply, std::stop_token stop)
{
    // Neither this client nor the reply may be there when the wait ends.
    const QPointer<APIClient> self(this);
    const QPointer<QNetworkReply> alive(reply);
    {
        std::stop_callback abortOnStop(stop, [alive] {
            if (alive)
                alive->abort();
        });
        co_await ReplyEnd(reply);
    }
    if (!self || !alive)
        throw OperationCancelled();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransferFailure(reply->error())) {
        const QString text = reply->errorString();
        if (!stop.stop_requested())
            co_await m_routes->markFailed(base);
        throw APIError::transport(text);
    }
    if (!status.isValid())
        throw APIError::transport(QStringLiteral("响应不是 HTTP"));
    const int code = status.toInt();
    if (code >= 500)
        co_await m_routes->markFailed(base);
    if (code == 426)
        ClientReleaseIdentity::postUpgradeRequired();
    co_return code;
}

QCoro::Task<int> APIClient::finishBoundedTransfer(QUrl base, QNetworkReply* reply, std::stop_token stop,
                                                  qint64 maxBytes, QString path, std::function<qint64()> received)
{
    // Our own stop, not the endpoint's failure: the endpoint is not blamed when the bound cuts
    // an answer off.
    std::stop_source transfer;
    const std::stop_callback forwardStop(stop, [transfer]() mutable { transfer.request_stop(); });
    const AnswerLimit limit(reply, maxBytes, transfer);
    QObject::connect(reply, &QIODevice::readyRead, reply, [limit, received] { limit.check(received()); });
    int status = 0;
    try {
        status = co_await finishTransfer(base, reply, transfer.get_token());
    } catch (const APIError&) {
        if (!limit.exceeded())
            throw;
    }
    if (limit.exceeded())
        throw APIError::decoding(path + QStringLiteral(": 应答超过 %1 字节，未读取").arg(maxBytes));
    co_return status;
}

QCoro::Task<APIClient::Response> APIClient::send(QString method, QString path, std::optional<QJsonObject> body,
                                                 QueryItems query, bool authenticated, QSet<int> accepted,
                                                 std::stop_token stop)
{
    const QUrl base = co_await currentBaseURL();
    HttpClient::Request request;
    request.method = method.toLatin1();
    request.url = requestURL(base, path, query);
    request.headers = {{ClientReleaseIdentity::platformHeader, ClientReleaseIdentity::platform().toUtf8()},
                       {ClientReleaseIdentity::buildHeader, ClientReleaseIdentity::build().toUtf8()}};
    if (body) {
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    if (authenticated)
        request.headers.append({QByteArrayLiteral("Authorization"), bearer(request.url)});
    request.idleTimeout = std::chrono::milliseconds(qint64(std::min(std::max(m_config.timeout, 0.0) * 1000, 1e12)));
    request.maxBodyBytes = maxAnswerBytes;

    // The handling of a failure awaits the router, which a catch block cannot.
    std::optional<HttpClient::Answer> answer;
    std::optional<HttpClient::Failure> failure;
    // A call may end after this client is gone; its router is gone with it.
    const QPointer<APIClient> self(this);
    try {
        answer = co_await m_http->send(std::move(request), stop);
    } catch (const HttpClient::Failure& error) {
        failure = error;
    }
    if (failure) {
        switch (failure->kind()) {
        case HttpClient::Failure::Kind::tooLarge:
            // The server's answer is unusable, the endpoint is not to blame.
            throw APIError::decoding(path + QStringLiteral(": 应答超过 %1 字节，未读取").arg(maxAnswerBytes));
        case HttpClient::Failure::Kind::notHttp:
            throw APIError::transport(QStringLiteral("响应不是 HTTP"));
        case HttpClient::Failure::Kind::transfer:
            break;
        }
        if (!stop.stop_requested() && self)
            co_await m_routes->markFailed(base);
        throw APIError::transport(failure->text());
    }
    const int status = answer->status;
    if (status >= 500 && self)
        co_await m_routes->markFailed(base);
    if (status == 426)
        ClientReleaseIdentity::postUpgradeRequired();
    if (isSuccess(status) || accepted.contains(status))
        co_return Response{std::move(answer->body), status};

    ErrorEnvelope envelope = readErrorEnvelope(answer->body);
    // A rejected token is a reason to log in again; only a revoked device is final.
    if (authenticated && status == 401 && envelope.code != QLatin1String("device_revoked"))
        throw APIError::unauthorized();
    throw APIError::http(status, std::move(envelope.code), std::move(envelope.message));
}

} // namespace tessarin
