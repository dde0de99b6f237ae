#include "TessarinCore/Connection/HttpExchange.h"

#include "TessarinCore/Connection/WebSocketSession.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace tessarin {

namespace {
using Kind = HttpClient::Failure::Kind;

// A header that would end its line early, or a name that is not one token, would let a value
// (a token the server handed out, say) write headers of its own.
bool isSafeHeader(const QByteArray& name, const QByteArray& value)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        if (c <= ' ' || c == ':' || c == 0x7f)
            return false;
    }
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}
} // namespace

HttpExchange::HttpExchange(HttpClient& client, HttpClient::Request request)
    : m_client(&client),
      m_request(std::move(request)),
      m_origin(HttpClient::origin(m_request.url)),
      m_reader(m_request.maxBodyBytes)
{
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] { fail(Kind::transfer, QStringLiteral("请求超时")); });
}

HttpExchange::~HttpExchange()
{
    dropSocket();
    leave();
}

QByteArray HttpExchange::wireRequest(const HttpClient::Request& request)
{
    const QUrl& url = request.url;
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray wire;
    wire.reserve(256 + (request.body ? request.body->size() : 0));
    wire += request.method + ' ' + target + " HTTP/1.1\r\nHost: " + WebSocketSession::hostHeader(url) + "\r\n";
    for (const auto& [name, value] : request.headers) {
        if (!isSafeHeader(name, value))
            return {};
        wire += name + ": " + value + "\r\n";
    }
    // A method that carries a body says how long it is, an empty one too.
    const bool bodyMethod = request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    if (request.body || bodyMethod)
        wire += "Content-Length: " + QByteArray::number(request.body ? request.body->size() : 0) + "\r\n";
    wire += "\r\n";
    if (request.body)
        wire += *request.body;
    return wire;
}

void HttpExchange::start()
{
    const QString scheme = m_request.url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        fail(Kind::transfer, QStringLiteral("不支持的协议：%1").arg(scheme));
        return;
    }
    m_wire = wireRequest(m_request);
    if (m_wire.isEmpty()) {
        fail(Kind::transfer, QStringLiteral("请求头含有不允许的字符"));
        return;
    }
    if (!m_client) {
        fail(Kind::transfer, QStringLiteral("操作已取消"));
        return;
    }
    // The time-out counts the wait for a connection too.
    if (m_request.idleTimeout.count() > 0)
        m_idleTimer.start(m_request.idleTimeout);
    m_phase = Phase::waiting;
    m_client->requestConnection(this);
}

void HttpExchange::grant(bool now)
{
    m_phase = Phase::holding;
    if (now)
        open(true);
    else
        QMetaObject::invokeMethod(this, [this] {
            if (m_phase == Phase::holding && !m_socket)
                open(true);
        }, Qt::QueuedConnection);
}

void HttpExchange::open(bool reuse)
{
    if (m_phase != Phase::holding)
        return;
    m_reader = HttpAnswerReader(m_request.maxBodyBytes);
    m_socket = reuse && m_client ? m_client->takeIdle(m_origin) : nullptr;
    m_reused = m_socket != nullptr;
    const bool secure = m_request.url.scheme() == QLatin1String("https");
    if (!m_socket)
        m_socket = secure ? new QSslSocket : new QTcpSocket;
    m_socket->setParent(this);
    connect(m_socket, &QAbstractSocket::readyRead, this, &HttpExchange::onReadable);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpExchange::onClosed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::onSocketError);
    connect(m_socket, &QAbstractSocket::bytesWritten, this, &HttpExchange::moved);
    if (m_idleTimer.isActive()) {
        m_idleTimer.start();
        m_movedSinceRestart = 0;
    }
    if (m_reused) {
        send();
        return;
    }
    // A request is written whole; the next one goes after its answer, so nothing gains by
    // waiting to fill a segment.
    connect(m_socket, &QAbstractSocket::connected, this, [this, secure] {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (!secure)
            send();
    });
    const QString host = m_request.url.host();
    if (secure) {
        auto* tls = static_cast<QSslSocket*>(m_socket);
        connect(tls, &QSslSocket::encrypted, this, &HttpExchange::send);
        tls->connectToHostEncrypted(host, quint16(m_request.url.port(443)));
    } else {
        m_socket->connectToHost(host, quint16(m_request.url.port(80)));
    }
}

void HttpExchange::moved(qint64 bytes)
{
    m_movedSinceRestart += bytes;
    if (m_movedSinceRestart < progressBytes || !m_idleTimer.isActive())
        return;
    m_idleTimer.start();
    m_movedSinceRestart = 0;
}

void HttpExchange::send()
{
    // Written now rather than at the socket's next turn of the event loop: a caller that goes on
    // working (checking the page before, say) would otherwise hold its request back meanwhile.
    if (m_socket && !isFinished()) {
        m_socket->write(m_wire);
        m_socket->flush();
    }
}

void HttpExchange::onReadable()
{
    if (isFinished() || !m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    moved(bytes.size());
    const qsizetype used = m_reader.take(bytes);
    switch (m_reader.state()) {
    case HttpAnswerReader::State::reading:
        return;
    case HttpAnswerReader::State::notHttp:
        fail(Kind::notHttp, m_reader.failure());
        return;
    case HttpAnswerReader::State::broken:
        fail(Kind::transfer, m_reader.failure());
        return;
    case HttpAnswerReader::State::tooLarge:
        fail(Kind::tooLarge, m_reader.failure());
        return;
    case HttpAnswerReader::State::done:
        break;
    }
    m_answer = HttpClient::Answer{m_reader.status(), m_reader.takeBody()};
    // Bytes past the answer were never asked for: such a connection is not used again.
    if (m_reader.reusable() && used == bytes.size() && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_kept = std::exchange(m_socket, nullptr);
        m_kept->disconnect(this);
    }
    end();
}

void HttpExchange::onClosed()
{
    if (isFinished() || !m_socket)
        return;
    if (m_socket->bytesAvailable() > 0) {
        onReadable();
        if (isFinished())
            return;
    }
    // Closed before a byte of the answer on a kept-alive connection: the server had closed it
    // as the request went. On a new connection the server may have carried the request out.
    if (m_reused && !m_reader.started()) {
        dropSocket();
        open(false);
        return;
    }
    m_reader.takeEnd();
    if (m_reader.state() == HttpAnswerReader::State::done) {
        m_answer = HttpClient::Answer{m_reader.status(), m_reader.takeBody()};
        end();
        return;
    }
    fail(Kind::transfer, m_reader.failure());
}

void HttpExchange::onSocketError()
{
    if (isFinished() || !m_socket)
        return;
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    // Any failure of a connection kept from an earlier request may be its staleness.
    if (m_reused && !m_reader.started()) {
        dropSocket();
        open(false);
        return;
    }
    fail(Kind::transfer, m_socket->errorString());
}

void HttpExchange::abort(const QString& why)
{
    fail(Kind::transfer, why);
}

void HttpExchange::fail(HttpClient::Failure::Kind kind, const QString& text)
{
    if (isFinished())
        return;
    m_failure.emplace(kind, text);
    m_answer.reset();
    end();
}

void HttpExchange::dropSocket()
{
    if (!m_socket)
        return;
    QTcpSocket* const socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HttpExchange::leave()
{
    const Phase was = std::exchange(m_phase, Phase::finished);
    QTcpSocket* const kept = std::exchange(m_kept, nullptr);
    if (m_client && was == Phase::holding) {
        m_client->releaseConnection(m_origin, kept);
        return;
    }
    if (m_client && was == Phase::waiting)
        m_client->withdraw(this);
    if (kept) {
        kept->abort();
        kept->deleteLater();
    }
}

void HttpExchange::end()
{
    m_idleTimer.stop();
    dropSocket();
    leave();
    emit finished();
}

} // namespace tessarin
