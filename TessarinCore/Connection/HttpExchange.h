#pragma once

#include "TessarinCore/Connection/HttpAnswerReader.h"
#include "TessarinCore/Connection/HttpClient.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class QTcpSocket;

namespace tessarin {

// One request of an HttpClient and its answer, on a connection it takes from the client or
// opens once the client lets it. Only a request that went out on a kept-alive connection which
// then closed before a byte of the answer goes again, once, on a new one: servers close idle
// connections when they like, and such a close tells that the request was never read. On a new
// connection the same close may come after the server carried the request out, so the call
// fails rather than do it twice.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    HttpExchange(HttpClient& client, HttpClient::Request request);
    ~HttpExchange() override;

    void start();
    // Ends the exchange as a failed transfer with `why`, unless it ended already.
    void abort(const QString& why);
    // The client lets it open a connection, kept-alive or new: now or on the next turn.
    void grant(bool now);
    // Only while it holds a connection of the client's.
    void open(bool reuse);

    bool isFinished() const { return m_phase == Phase::finished; }
    const QString& origin() const { return m_origin; }
    // Once finished: the answer, or else the failure.
    std::optional<HttpClient::Answer>& answer() { return m_answer; }
    const std::optional<HttpClient::Failure>& failure() const { return m_failure; }

    // The request as it goes on the wire; empty when a header would break its framing.
    static QByteArray wireRequest(const HttpClient::Request& request);

signals:
    void finished();

private:
    enum class Phase { created, waiting, holding, finished };

    void send();
    void onReadable();
    void onClosed();
    void onSocketError();
    void fail(HttpClient::Failure::Kind kind, const QString& text);
    void dropSocket();
    // Gives back what it holds of the client's: the connection, kept for another request when
    // the answer left it usable, or its place in the queue.
    void leave();
    void end();
    // The time-out starts again only once this much has moved since it last started: a server
    // that trickles a byte now and then would otherwise keep a call waiting for ever.
    void moved(qint64 bytes);
    static constexpr qint64 progressBytes = 1024;

    QPointer<HttpClient> m_client;
    HttpClient::Request m_request;
    QString m_origin;
    QByteArray m_wire;
    QTcpSocket* m_socket = nullptr;
    QTcpSocket* m_kept = nullptr;
    Phase m_phase = Phase::created;
    bool m_reused = false;
    HttpAnswerReader m_reader;
    QTimer m_idleTimer;
    qint64 m_movedSinceRestart = 0;
    std::optional<HttpClient::Answer> m_answer;
    std::optional<HttpClient::Failure> m_failure;
};

} // namespace tessarin
