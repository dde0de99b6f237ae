#include "TessarinCore/Connection/HttpClient.h"

#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Connection/HttpExchange.h"

#include <QCoroSignal>
#include <QTcpSocket>

#include <cerrno>
#include <memory>
#include <utility>

#include <sys/socket.h>

namespace tessarin {

namespace {
// Bytes that came after an answer but were not read yet, or the server's close, may still wait
// in the kernel while the socket looks idle: the next request's answer would be read after them.
bool hasUnreadInput(const QTcpSocket& socket)
{
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0)
        return true;
    char byte = 0;
    const ssize_t peeked = ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}
} // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent)
{
}

HttpClient::~HttpClient()
{
    // No connection is left to give a call that waits for one: it ends as a stopped call does,
    // rather than at its time-out or, without one, never.
    for (const QList<HttpExchange*>& exchanges : std::exchange(m_waiting, {})) {
        for (HttpExchange* exchange : exchanges) {
            QMetaObject::invokeMethod(exchange, [exchange] { exchange->abort(QStringLiteral("操作已取消")); },
                                      Qt::QueuedConnection);
        }
    }
    for (const QList<QTcpSocket*>& sockets : std::as_const(m_idle)) {
        for (QTcpSocket* socket : sockets) {
            socket->disconnect(this);
            socket->abort();
        }
    }
}

QString HttpClient::origin(const QUrl& url)
{
    const bool secure = url.scheme() == QLatin1String("https");
    return url.scheme() + QLatin1String("://") + url.host(QUrl::FullyEncoded) + QLatin1Char(':')
        + QString::number(url.port(secure ? 443 : 80));
}

int HttpClient::idleConnections() const
{
    int count = 0;
    for (const QList<QTcpSocket*>& sockets : m_idle)
        count += int(sockets.size());
    return count;
}

QTcpSocket* HttpClient::takeIdle(const QString& origin)
{
    const auto found = m_idle.find(origin);
    if (found == m_idle.end())
        return nullptr;
    QTcpSocket* socket = nullptr;
    while (!found->isEmpty() && !socket) {
        QTcpSocket* const candidate = found->takeLast();
        candidate->disconnect(this);
        if (candidate->state() == QAbstractSocket::ConnectedState && candidate->bytesAvailable() == 0
            && !hasUnreadInput(*candidate))
            socket = candidate;
        else
            candidate->deleteLater();
    }
    if (found->isEmpty())
        m_idle.erase(found);
    return socket;
}

void HttpClient::requestConnection(HttpExchange* exchange)
{
    const QString key = exchange->origin();
    int& busy = m_busy[key];
    if (busy >= maxConnectionsPerServer) {
        m_waiting[key].append(exchange);
        return;
    }
    ++busy;
    exchange->grant(true);
}

void HttpClient::releaseConnection(const QString& origin, QTcpSocket* kept)
{
    if (kept)
        keepIdle(origin, kept);
    const auto busy = m_busy.find(origin);
    if (busy != m_busy.end() && --*busy <= 0)
        m_busy.erase(busy);
    const auto waiting = m_waiting.find(origin);
    if (waiting == m_waiting.end())
        return;
    HttpExchange* const next = waiting->takeFirst();
    if (waiting->isEmpty())
        m_waiting.erase(waiting);
    ++m_busy[origin];
    // On the next turn: the exchange that released is still inside its socket's signal.
    next->grant(false);
}

void HttpClient::withdraw(HttpExchange* exchange)
{
    const auto waiting = m_waiting.find(exchange->origin());
    if (waiting == m_waiting.end())
        return;
    waiting->removeOne(exchange);
    if (waiting->isEmpty())
        m_waiting.erase(waiting);
}

void HttpClient::keepIdle(const QString& origin, QTcpSocket* socket)
{
    QList<QTcpSocket*>& sockets = m_idle[origin];
    if (sockets.size() >= maxConnectionsPerServer) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    sockets.append(socket);
    // A server may close an idle connection; whatever it sends unasked ends it too.
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { forget(socket); });
    connect(socket, &QAbstractSocket::readyRead, this, [this, socket] { forget(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] { forget(socket); });
}

void HttpClient::forget(QTcpSocket* socket)
{
    for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
        if (it->removeOne(socket)) {
            if (it->isEmpty())
                m_idle.erase(it);
            break;
        }
    }
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

QCoro::Task<HttpClient::Answer> HttpClient::send(Request request, std::stop_token stop)
{
    // Deleted on a later turn: the exchange may still be inside its socket's signal.
    const std::unique_ptr<HttpExchange, void (*)(HttpExchange*)> exchange(new HttpExchange(*this, std::move(request)),
                                                                          [](HttpExchange* e) { e->deleteLater(); });
    {
        // The stop may come from another thread; the exchange ends on its own.
        HttpExchange* const ending = exchange.get();
        const std::stop_callback abortOnStop(stop, [ending] {
            QMetaObject::invokeMethod(ending, [ending] { ending->abort(QStringLiteral("操作已取消")); },
                                      Qt::QueuedConnection);
        });
        if (!stop.stop_requested())
            exchange->start();
        if (!exchange->isFinished())
            co_await qCoro(exchange.get(), &HttpExchange::finished);
        else
            co_await nextEventLoopTurn();
    }
    if (!exchange->answer())
        throw *exchange->failure();
    co_return std::move(*exchange->answer());
}

} // namespace tessarin
