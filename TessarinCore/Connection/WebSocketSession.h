#pragma once

#include "TessarinCore/Connection/NetworkError.h"
#include "TessarinCore/Connection/Wakeup.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QTcpSocket;

namespace tessarin {

class DelayHandle;
class DelayScheduler;

// One client WebSocket over a TCP or TLS socket, with our own upgrade handshake so that the
// HTTP status of a refused upgrade (401, 426) is known. Sends binary messages, delivers
// binary messages, answers pings and reports how it ended (status, close reason, error).
class WebSocketSession : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, handshaking, open, ended };

    // The request's raw headers are sent in their order after the handshake headers.
    WebSocketSession(QNetworkRequest request, qint64 maxMessageSize, std::chrono::milliseconds handshakeTimeout,
                     DelayScheduler& scheduler, QObject* parent = nullptr);
    ~WebSocketSession() override;

    void open();
    // The Host header's value for the URL: host, bracketed when it is an IPv6 literal, and port.
    static QByteArray hostHeader(const QUrl& url);
    // Queues the message while the handshake runs; false once the session has ended.
    bool sendBinary(const QByteArray& message);
    // Says goodbye with a close frame (when open) and ends.
    void close(quint16 code);
    // Drops the connection without a close frame (seen by the peer as 1006).
    void abort(const QString& reason);

    Phase phase() const { return m_phase; }
    bool hasEnded() const { return m_phase == Phase::ended; }
    // Resumes the awaiting coroutine after the session has ended (check hasEnded() first).
    Wakeup::Awaiter untilEnded() { return m_endWakeup.wait(); }
    // The status of the upgrade answer; 0 before one arrived.
    int httpStatus() const { return m_httpStatus; }
    // The reason of a close frame from the server.
    const QByteArray& closeReason() const { return m_closeReason; }
    // What ended the session, when it did not end through close().
    const std::optional<NetworkError>& endError() const { return m_endError; }

signals:
    void binaryMessageReceived(const QByteArray& message);
    // Emitted once, when the server has accepted the upgrade.
    void opened();
    // Emitted once, when the session ends for any reason.
    void ended();

private:
    void sendHandshake();
    void onReadyRead();
    bool readHandshake();
    bool readFrames();
    void handleFrame(quint8 opcode, bool final, QByteArray payload);
    void writeFrame(quint8 opcode, const QByteArray& payload);
    void fail(NetworkError::Kind kind, const QString& description);
    void finish();

    QNetworkRequest m_request;
    qint64 m_maxMessageSize;
    std::chrono::milliseconds m_handshakeTimeout;
    DelayScheduler& m_scheduler;
    std::unique_ptr<DelayHandle> m_handshakeTimer;
    QTcpSocket* m_socket = nullptr;
    Phase m_phase = Phase::idle;
    QByteArray m_key;
    QByteArray m_buffer;
    QList<QByteArray> m_queued;
    std::optional<quint8> m_messageOpcode; // set while a fragmented message is assembled
    QByteArray m_message;
    int m_httpStatus = 0;
    QByteArray m_closeReason;
    std::optional<NetworkError> m_endError;
    Wakeup m_endWakeup;
};

} // namespace tessarin
