/*
 * Runs the WebSocket connections and the per-device envelope queues. An adopted TCP socket is
 * matched to its checked caller by peer port once the handshake ends, and its binary messages are
 * then dispatched on their first byte. A send is decoded, checked against the caller, cut down per
 * recipient, queued and pushed; acknowledgements shrink the queue. The connection table and the
 * device-to-socket map describe the same sockets and must change together, while queues, accepted
 * ids and the counter outlive connections and pass through save and load.
 */
#include "tools/testserver/DeliveryHub.h"

#include "tools/testserver/ServerContext.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/WireBytes.h"

#include "TessarinCore/Protocol/Envelope.h"
#include "TessarinCore/Protocol/Frame.h"
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinCore/Protocol/ProtoError.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

namespace tessarin::testserver {

namespace {

// Room for an envelope at the limit plus its type byte; anything larger still reaches the
// frame check and is refused with an error frame instead of a dropped socket.
constexpr qint64 maxIncomingMessage = 2 * 1024 * 1024;

} // namespace

DeliveryHub::DeliveryHub(ServerContext& context, QObject* parent)
    : QObject(parent),
      m_context(context),
      m_server(std::make_unique<QWebSocketServer>(QStringLiteral("tessarin-testserver"), QWebSocketServer::NonSecureMode))
{
    m_server->setMaxPendingConnections(1024);
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &DeliveryHub::onNewConnection);
}

DeliveryHub::~DeliveryHub()
{
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it->socket)
            it->socket->abort();
    }
}

void DeliveryHub::adopt(QTcpSocket* socket, const Caller& caller)
{
    // Read now, because the destroyed handler below runs when the socket can no longer be asked
    // for its port.
    const quint16 port = socket->peerPort();
    m_pendingCallers.insert(port, caller);
    // A handshake that fails never yields a socket; its caller must not linger.
    connect(socket, &QObject::destroyed, this, [this, port] { m_pendingCallers.remove(port); });
    // The caller has to be recorded before this call: onNewConnection looks it up by port and
    // aborts a socket that has no entry.
    m_server->handleConnection(socket);
    // The upgrade request was only peeked at, so the handshake reader starts on buffered bytes.
    Q_EMIT socket->readyRead();
}

void DeliveryHub::onNewConnection()
{
    // One signal may find several finished handshakes waiting, so the loop drains the server until
    // it returns null.
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        // The server hands out sockets as its own children; the hub takes ownership so that a
        // socket's lifetime follows the hub and onDisconnected.
        socket->setParent(this);
        const auto caller = m_pendingCallers.find(socket->peerPort());
        if (caller == m_pendingCallers.end()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The caller is copied before its pending entry is erased, since the iterator is invalid
        // afterwards.
        Connection connection{*caller, socket};
        m_pendingCallers.erase(caller);
        const QString deviceId = connection.caller.deviceId;
        // A device keeps one current socket. The older one is asked to close here, and the insert
        // below points the device at the new one even if the old close has not finished.
        if (QWebSocket* previous = m_socketByDevice.value(deviceId))
            previous->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("replaced"));
        socket->setMaxAllowedIncomingMessageSize(maxIncomingMessage);
        m_connections.insert(socket, connection);
        m_socketByDevice.insert(deviceId, socket);
        m_context.accounts.touch(deviceId, ServerContext::now());
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray& message) { onBinaryMessage(socket, message); });
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString&) { sendError(socket, quint16(Frame::Code::badFrame), QStringLiteral("text messages are not frames")); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
        // The map is ordered by envelope id, so the backlog goes out oldest first. Sending removes
        // nothing: a device that reconnects before acknowledging gets the same envelopes again.
        for (const auto& [envId, envelope] : m_queues.value(deviceId))
            socket->sendBinaryMessage(deliverFrame(envId, envelope));
    }
}

void DeliveryHub::onDisconnected(QWebSocket* socket)
{
    const Connection connection = m_connections.take(socket);
    // A replaced socket may disconnect after its successor was registered. The comparison keeps
    // that late signal from removing the successor's entry and making the device look offline.
    if (m_socketByDevice.value(connection.caller.deviceId) == socket)
        m_socketByDevice.remove(connection.caller.deviceId);
    socket->deleteLater();
}

bool DeliveryHub::isOnline(const QString& deviceId) const
{
    return m_socketByDevice.contains(deviceId);
}

int DeliveryHub::connectionCount() const
{
    return int(m_connections.size());
}

void DeliveryHub::closeDevice(const QString& deviceId, const QString& reason)
{
    // The maps are left alone here; onDisconnected clears them once the socket reports its end, so
    // isOnline can stay true until then.
    if (QWebSocket* socket = m_socketByDevice.value(deviceId))
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
}

void DeliveryHub::dropDevice(const QString& deviceId)
{
    if (QWebSocket* socket = m_socketByDevice.value(deviceId))
        socket->abort();
}

void DeliveryHub::momentsChanged(const QStringList& userIds, const QString& exceptDeviceId)
{
    const QByteArray frame = Frame::make(Frame::Type::momentsChanged, {});
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it->socket && userIds.contains(it->caller.userId) && it->caller.deviceId != exceptDeviceId)
            it->socket->sendBinaryMessage(frame);
    }
}

QByteArray DeliveryHub::deliverFrame(qint64 envId, const QByteArray& envelope)
{
    // The payload is the 8-byte big-endian envelope id followed by the envelope. Clients send the
    // id back in the same 8 bytes to acknowledge.
    return Frame::make(Frame::Type::deliver, bigEndian64(envId) + envelope);
}

void DeliveryHub::sendError(QWebSocket* socket, quint16 code, const QString& message)
{
    // Two bytes of big-endian code come first and the rest is UTF-8 text; code 258, for example,
    // is sent as the bytes 1 and 2.
    QByteArray payload(2, '\0');
    qToBigEndian<quint16>(code, payload.data());
    socket->sendBinaryMessage(Frame::make(Frame::Type::error, payload + message.toUtf8()));
}

void DeliveryHub::onBinaryMessage(QWebSocket* socket, const QByteArray& message)
{
    const auto it = m_connections.constFind(socket);
    // A socket that onDisconnected already removed has no caller to act for, so its message is
    // ignored.
    if (it == m_connections.cend())
        return;
    // Copied, so the handlers do not hold a reference into a hash whose entry goes away on
    // disconnect.
    const Connection connection = *it;
    m_context.accounts.touch(connection.caller.deviceId, ServerContext::now());
    if (message.isEmpty()) {
        sendError(socket, quint16(Frame::Code::badFrame), QStringLiteral("empty frame"));
        return;
    }
    const QByteArray payload = message.mid(1);
    switch (std::uint8_t(message.at(0))) {
    case Frame::Type::send:
        handleSend(connection, payload, false);
        break;
    case Frame::Type::sendEphemeral:
        handleSend(connection, payload, true);
        break;
    case Frame::Type::ack:
        handleAck(connection, payload);
        break;
    case Frame::Type::backlogRequest:
        handleBacklogRequest(connection, payload);
        break;
    case Frame::Type::ping:
        socket->sendBinaryMessage(Frame::make(Frame::Type::pong, {}));
        break;
    default:
        sendError(socket, quint16(Frame::Code::badFrame), QStringLiteral("unknown frame type"));
    }
}

void DeliveryHub::handleSend(const Connection& from, const QByteArray& payload, bool liveOnly)
{
    QWebSocket* socket = from.socket;
    // The type byte is already stripped, so the limit covers the envelope alone: 524288 bytes pass
    // and 524289 are refused before any decoding.
    if (payload.size() > maxEnvelopeBytes) {
        sendError(socket, quint16(Frame::Code::tooLarge), QStringLiteral("envelope too large"));
        return;
    }
    Envelope envelope;
    try {
        envelope = Envelope::decode(payload);
    } catch (const ProtoError& error) {
        const bool tooLarge = error.kind() == ProtoError::Kind::tooLarge;
        sendError(socket, quint16(tooLarge ? Frame::Code::tooLarge : Frame::Code::badEnvelope),
                  QString::fromUtf8(error.what()));
        return;
    }
    MessageHeader header;
    try {
        header = MessageHeader::parse(envelope.hdr);
    } catch (const ProtoError& error) {
        sendError(socket, quint16(Frame::Code::badHeader), QString::fromUtf8(error.what()));
        return;
    }
    // The header is the sender's own claim. It has to match the user and device checked at the
    // upgrade, or one device could send in another's name.
    if (header.senderDeviceID.hex() != from.caller.deviceId || header.senderUserID.hex() != from.caller.userId) {
        sendError(socket, quint16(Frame::Code::notSender), QStringLiteral("header names another sender"));
        return;
    }
    if (envelope.wraps.isEmpty()) {
        sendError(socket, quint16(Frame::Code::noTargets), QStringLiteral("envelope has no wraps"));
        return;
    }

    const MessageID messageId = header.messageID;
    const auto accepted = [&](qint64 envId) {
        socket->sendBinaryMessage(Frame::make(Frame::Type::accepted, messageId.toByteArray() + bigEndian64(envId)));
    };
    // Every recipient gets only its own wrap; devices the server does not list get nothing.
    QList<std::pair<QString, QByteArray>> recipients;
    for (const Wrap& wrap : envelope.wraps) {
        const QString deviceId = wrap.deviceID.hex();
        const AccountStore::Device* device = m_context.accounts.device(deviceId);
        if (deviceId == from.caller.deviceId || !device || device->revoked)
            continue;
        // The dereference relies on the id coming from this envelope's own wraps, so narrowing to
        // it has a wrap to find.
        recipients.append({deviceId, envelope.narrowed(wrap.deviceID)->encode()});
    }

    // Either the frame type or the header's message class is enough to make a message live-only.
    // This branch runs before the duplicate check, so a resent ephemeral message is pushed again.
    if (liveOnly || header.messageClass == Proto::MessageClass::ephemeral) {
        for (const auto& [deviceId, bytes] : recipients)
            pushLive(deviceId, 0, bytes);
        accepted(0);
        return;
    }

    // The user id is part of the key, so equal message ids from different users stay apart, while
    // two devices of one user share an entry.
    const QString key = from.caller.userId + u':' + messageId.hex();
    if (const auto earlier = m_accepted.constFind(key); earlier != m_accepted.cend()) {
        accepted(*earlier); // a resend of a message already taken: nothing new is stored
        return;
    }
    // Incrementing first makes the first id 1 and leaves 0 for live-only traffic. If the last id
    // was 41, the recipients of this message share 42, each in its own queue.
    const qint64 envId = ++m_lastEnvelopeId;
    m_accepted.insert(key, envId);
    for (const auto& [deviceId, bytes] : recipients) {
        // Queued before the push, so a live frame that is dropped or delayed can still be fetched
        // from the queue.
        m_queues[deviceId][envId] = bytes;
        pushLive(deviceId, envId, bytes);
    }
    m_context.markChanged();
    accepted(envId);
}

void DeliveryHub::pushLive(const QString& deviceId, qint64 envId, const QByteArray& envelope)
{
    QWebSocket* socket = m_socketByDevice.value(deviceId);
    if (!socket)
        return;
    const QByteArray frame = deliverFrame(envId, envelope);
    if (TestControl* control = m_context.control) {
        switch (control->deliveryFault(deviceId)) {
        case TestControl::DeliveryFault::Drop:
            // A queued envelope stays available for a reconnect or a backlog request; one with id
            // 0 was not stored and is lost.
            return;
        case TestControl::DeliveryFault::Delay: {
            // The socket may be deleted while the timer runs, and the guarded pointer then turns
            // the send into nothing. The frame is bound to this socket, so a replacement
            // connection does not receive it from the timer, and frames sent meanwhile may
            // overtake it.
            QPointer<QWebSocket> target(socket);
            QTimer::singleShot(control->deliveryDelay(deviceId), this, [target, frame] {
                if (target)
                    target->sendBinaryMessage(frame);
            });
            return;
        }
        case TestControl::DeliveryFault::None:
            break;
        }
    }
    socket->sendBinaryMessage(frame);
}

void DeliveryHub::handleAck(const Connection& from, const QByteArray& payload)
{
    if (payload.size() != 8) {
        sendError(from.socket, quint16(Frame::Code::badFrame), QStringLiteral("ack carries 8 bytes"));
        return;
    }
    const qint64 envId = qFromBigEndian<qint64>(payload.constData());
    auto queue = m_queues.find(from.caller.deviceId);
    // Unknown and repeated ids erase nothing and are ignored without an error. The lookup uses the
    // caller's own device id, so a device cannot acknowledge for another.
    if (queue != m_queues.end() && queue->erase(envId) > 0)
        m_context.markChanged();
}

void DeliveryHub::handleBacklogRequest(const Connection& from, const QByteArray& payload)
{
    // Eight bytes of envelope id to continue after, then two bytes of limit.
    if (payload.size() != 10) {
        sendError(from.socket, quint16(Frame::Code::badFrame), QStringLiteral("backlog request carries 10 bytes"));
        return;
    }
    const auto after = qint64(qFromBigEndian<quint64>(payload.constData()));
    const int limit = qFromBigEndian<quint16>(payload.constData() + 8);
    const std::map<qint64, QByteArray> queue = m_queues.value(from.caller.deviceId);
    int sent = 0;
    // The start id is exclusive. With 5, 7 and 9 queued, after 5 and limit 1, envelope 7 is sent;
    // a limit of 0 sends none.
    for (auto it = queue.upper_bound(after); it != queue.end() && sent < limit; ++it, ++sent)
        from.socket->sendBinaryMessage(deliverFrame(it->first, it->second));
    // Closes the answer with the size of the whole queue, not the number sent or remaining: 3 in
    // the case above.
    from.socket->sendBinaryMessage(Frame::make(Frame::Type::backlog, bigEndian64(qint64(queue.size()))));
}

QJsonObject DeliveryHub::save() const
{
    QJsonObject queues;
    for (auto it = m_queues.cbegin(); it != m_queues.cend(); ++it) {
        QJsonArray entries;
        for (const auto& [envId, envelope] : *it)
            entries.append(QJsonArray{envId, b64(envelope)});
        // Acknowledged queues remain in memory as empty maps; they are left out of the saved
        // state.
        if (!entries.isEmpty())
            queues.insert(it.key(), entries);
    }
    QJsonObject accepted;
    for (auto it = m_accepted.cbegin(); it != m_accepted.cend(); ++it)
        accepted.insert(it.key(), *it);
    return {{QStringLiteral("lastEnvelopeId"), m_lastEnvelopeId},
            {QStringLiteral("queues"), queues},
            {QStringLiteral("accepted"), accepted}};
}

void DeliveryHub::load(const QJsonObject& state)
{
    // The counter has to come back with the queues, or new envelopes would reuse ids still queued
    // or recorded as accepted. A missing value reads as 0.
    m_lastEnvelopeId = state.value(QStringLiteral("lastEnvelopeId")).toInteger();
    const QJsonObject queues = state.value(QStringLiteral("queues")).toObject();
    for (auto it = queues.constBegin(); it != queues.constEnd(); ++it) {
        // Entries are merged into what the hub already holds; nothing is cleared first.
        auto& queue = m_queues[it.key()];
        for (const QJsonValue entry : it.value().toArray()) {
            const QJsonArray pair = entry.toArray();
            queue[pair.at(0).toInteger()] = QByteArray::fromBase64(pair.at(1).toString().toLatin1());
        }
    }
    const QJsonObject accepted = state.value(QStringLiteral("accepted")).toObject();
    for (auto it = accepted.constBegin(); it != accepted.constEnd(); ++it)
        m_accepted.insert(it.key(), it.value().toInteger());
}

} // namespace tessarin::testserver
