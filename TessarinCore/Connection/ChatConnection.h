#pragma once

#include "TessarinCore/Connection/ChatConnectionEvent.h"
#include "TessarinCore/Connection/ChatConnectionEventStream.h"
#include "TessarinCore/Connection/ChatConnectionState.h"
#include "TessarinCore/Connection/TessarinEndpointRouter.h"
#include "TessarinCore/Connection/Wakeup.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tessarin {

class BackoffSleeper;
class DelayHandle;
class DelayScheduler;
class WebSocketSession;
struct Envelope;

// What a chat connection runs on. A network access manager and a scheduler given here are
// shared with the owner and must outlive the connection; without them the connection makes
// its own and uses real time.
struct ChatConnectionEnvironment {
    QNetworkAccessManager* network = nullptr;
    DelayScheduler* scheduler = nullptr;
    TessarinEndpointRouter::Clock clock;
    TessarinServer::Endpoints endpoints = TessarinServer::builtIn();
};

// The client's one long-lived WebSocket to the chat server. It picks a server base through its
// router, opens the socket with the account's token, delivers every server frame and state
// change on its event stream and, after any failure but a refused token, reconnects with
// jittered exponential back-off. Lives on the main thread.
class ChatConnection : public QObject {
    Q_OBJECT
public:
    using State = ChatConnectionState;
    using Event = ChatConnectionEvent;

    struct Configuration {
        QUrl url; // normally ending in "/v1/ws"
        QString token;
        std::chrono::milliseconds pingInterval;
        std::chrono::milliseconds minBackoff;
        std::chrono::milliseconds maxBackoff;
    };

    class SendError : public std::exception {
    public:
        enum class Kind { notConnected };
        Kind kind() const { return Kind::notConnected; }
        const char* what() const noexcept override { return "notConnected"; }
    };

    // The server refused the token on the upgrade request (status 401).
    class AuthRejected : public std::exception {
    public:
        const char* what() const noexcept override { return "authRejected"; }
    };

    using Environment = ChatConnectionEnvironment;

    explicit ChatConnection(Configuration configuration, Environment environment = {}, QObject* parent = nullptr);
    ~ChatConnection() override;

    // The event stream, made on the first call; events before that are not kept.
    std::shared_ptr<ChatConnectionEventStream> events();
    // Starts the connect-and-reconnect loop unless it runs; returns at once.
    void start();
    // Cuts a running back-off wait short.
    void reconnectNow();
    // Halts and finishes the event stream.
    void stop();
    // Resumes once every connect loop this connection started has returned, together with
    // the socket and waits it was suspended on; at once when none is left. A halted loop
    // returns on a later turn of the event loop, so an owner that stops the connection for
    // good awaits this before letting it and the event loop go. The connection must outlive
    // the wait.
    QCoro::Task<void> untilStopped();
    bool hasRunningLoop() const { return m_liveLoops > 0; }
    State currentState() const { return m_state; }

    // Each puts one binary frame on the open socket; SendError when none is connected.
    QCoro::Task<void> send(const Envelope& envelope, bool ephemeral);
    QCoro::Task<void> ack(quint64 sequence);
    QCoro::Task<void> requestBacklog(quint64 after, quint16 limit);
    QCoro::Task<void> sendData(QByteArray frame);

    // The delay before reconnect attempt n: min × 2^(n−1), capped at max, times jitter.
    static std::chrono::milliseconds backoffDelay(int attempt, std::chrono::milliseconds minimum,
                                                  std::chrono::milliseconds maximum, double jitter);
    // The REST base a WebSocket URL stands for (wss → https, anything else → http, no "/v1/ws").
    static QUrl restBase(const QUrl& webSocketURL);
    // The socket's URL for a selected base: the configured one for a custom server, the
    // healthy built-in endpoint as "wss" with "/v1/ws" otherwise.
    static QUrl socketURL(const QUrl& base, const QUrl& configured, const TessarinServer::Endpoints& endpoints);

Q_SIGNALS:
    // The server accepted a socket's upgrade. The state says connected as soon as the socket
    // is started; this says it is up.
    void socketOpened();

private:
    void setState(const State& state);
    void yield(const Event& event);
    void halt();
    void cancelSocketTasks();
    QCoro::Task<void> run(quint64 generation);
    QCoro::Task<void> connectOnce(quint64 generation);
    void startHeartbeat(quint64 generation, QPointer<WebSocketSession> socket);
    void heartbeatTick(quint64 generation, QPointer<WebSocketSession> socket);
    void handleMessage(quint64 generation, const QByteArray& message);

    Configuration m_config;
    TessarinServer::Endpoints m_endpoints;
    QNetworkAccessManager* m_network;
    DelayScheduler& m_scheduler;
    TessarinEndpointRouter* m_routes;
    std::optional<QUrl> m_activeBase;
    State m_state;
    QPointer<WebSocketSession> m_socket;
    bool m_supervisorRunning = false;
    std::unique_ptr<DelayHandle> m_heartbeat;
    BackoffSleeper* m_backoffSleeper = nullptr; // owned by the waiting loop
    quint64 m_generation = 0;
    int m_liveLoops = 0; // run() frames not yet returned, halted ones included
    Wakeup m_loopsEnded;
    std::shared_ptr<ChatConnectionEventStream> m_stream;
};

} // namespace tessarin
