#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <utility>

class QTcpSocket;

namespace tessarin {

class HttpExchange;

// HTTP/1.1 for the REST calls, on the calling thread: each request goes out on a kept-alive
// connection to its server (TLS for "https") or a new one, one request per connection at a
// time, and its answer is read as it arrives. A call's answer never waits on another thread.
// At most six connections to a server carry requests at once; further requests wait for one.
class HttpClient : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QUrl url;
        QList<std::pair<QByteArray, QByteArray>> headers;
        std::optional<QByteArray> body;
        // The call fails when nothing moved either way for this long; zero waits for ever.
        std::chrono::milliseconds idleTimeout{0};
        qint64 maxBodyBytes = 0;
    };
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    class Failure : public std::runtime_error {
    public:
        enum class Kind {
            transfer, // no complete answer: the connection, TLS, a time-out, a stop or broken framing
            notHttp,  // the server answered something that is not HTTP
            tooLarge, // the body announced or sent is over the request's bound
        };
        Failure(Kind kind, const QString& text) : std::runtime_error(text.toStdString()), m_kind(kind), m_text(text) {}
        Kind kind() const { return m_kind; }
        const QString& text() const { return m_text; }

    private:
        Kind m_kind;
        QString m_text;
    };

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // Throws Failure. A stop ends the call at once as a failed transfer.
    QCoro::Task<Answer> send(Request request, std::stop_token stop = {});

    // Connections kept open for the next request, over all servers.
    int idleConnections() const;

    // What the exchanges ask of their client. An exchange that asks for a connection is
    // opened at once or when another one to its server is released; one that ends while
    // waiting withdraws.
    void requestConnection(HttpExchange* exchange);
    void releaseConnection(const QString& origin, QTcpSocket* kept);
    void withdraw(HttpExchange* exchange);
    QTcpSocket* takeIdle(const QString& origin);
    static QString origin(const QUrl& url);

    static constexpr int maxConnectionsPerServer = 6;

private:
    void keepIdle(const QString& origin, QTcpSocket* socket);
    void forget(QTcpSocket* socket);

    QHash<QString, QList<QTcpSocket*>> m_idle;
    QHash<QString, int> m_busy;
    QHash<QString, QList<HttpExchange*>> m_waiting;
};

} // namespace tessarin
