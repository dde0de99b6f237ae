#pragma once

#include "tools/testserver/Request.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace tessarin::testserver {

struct ServerContext;

// The WebSocket side: one socket per signed-in device. Accepted envelopes get one envelope
// id from a single increasing counter, are queued for every wrapped device but the sender
// and pushed live to those connected; a device gets its whole queue in order when it
// connects, and an acknowledgement removes one entry. Ephemeral traffic is only pushed live,
// with envelope id 0, and never queued.
class DeliveryHub : public QObject {
    Q_OBJECT
public:
    explicit DeliveryHub(ServerContext& context, QObject* parent = nullptr);
    ~DeliveryHub() override;

    // Takes over a socket whose upgrade request was already checked for `caller`; the
    // handshake bytes are still unread on it.
    void adopt(QTcpSocket* socket, const Caller& caller);

    bool isOnline(const QString& deviceId) const;
    int connectionCount() const;
    void closeDevice(const QString& deviceId, const QString& reason = QStringLiteral("device_revoked"));
    // Cuts a device's socket without a closing handshake, as a lost network would.
    void dropDevice(const QString& deviceId);
    // Tells the connected devices of these users that moments changed, except one device.
    void momentsChanged(const QStringList& userIds, const QString& exceptDeviceId);

    // Largest envelope a send frame may carry.
    static constexpr qsizetype maxEnvelopeBytes = 524288;

    QJsonObject save() const;
    void load(const QJsonObject& state);

private:
    struct Connection {
        Caller caller;
        QPointer<QWebSocket> socket;
    };

    void onNewConnection();
    void onBinaryMessage(QWebSocket* socket, const QByteArray& message);
    void onDisconnected(QWebSocket* socket);
    void handleSend(const Connection& from, const QByteArray& payload, bool liveOnly);
    void handleAck(const Connection& from, const QByteArray& payload);
    void handleBacklogRequest(const Connection& from, const QByteArray& payload);
    void sendError(QWebSocket* socket, quint16 code, const QString& message);
    void pushLive(const QString& deviceId, qint64 envId, const QByteArray& envelope);
    static QByteArray deliverFrame(qint64 envId, const QByteArray& envelope);

    ServerContext& m_context;
    std::unique_ptr<QWebSocketServer> m_server;
    // Callers checked at the upgrade, by the peer's port, until their socket is handed out.
    QHash<quint16, Caller> m_pendingCallers;
    QHash<QWebSocket*, Connection> m_connections;
    QHash<QString, QWebSocket*> m_socketByDevice;
    qint64 m_lastEnvelopeId = 0;
    // device id -> envelope id -> envelope bytes for that device
    QHash<QString, std::map<qint64, QByteArray>> m_queues;
    // sender user id + message id -> envelope id given at first acceptance
    QHash<QString, qint64> m_accepted;
};

} // namespace tessarin::testserver
