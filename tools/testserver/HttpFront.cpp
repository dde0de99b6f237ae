#include "tools/testserver/HttpFront.h"

#include <QTcpSocket>
#include <QTimer>

namespace tessarin::testserver {

namespace {
constexpr int headTimeoutMs = 10000;
}

QByteArray UpgradeRequest::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpFront::HttpFront(QString webSocketPath, QObject* parent) : QTcpServer(parent), m_webSocketPath(std::move(webSocketPath))
{
}

void HttpFront::incomingConnection(qintptr handle)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    // A reply goes out in several writes: without this, the last one waits for the peer's
    // delayed acknowledgement (tens of milliseconds on loopback).
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A connection that never sends a complete head is dropped.
    QTimer::singleShot(headTimeoutMs, socket, [socket] {
        if (socket->property("inspected").toBool() == false)
            socket->abort();
    });
}

void HttpFront::inspect(QTcpSocket* socket)
{
    const QByteArray head = socket->peek(maxHeadBytes);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() >= maxHeadBytes)
            socket->abort();
        return; // wait for the rest of the head
    }
    socket->setProperty("inspected", true);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    disconnect(socket, &QTcpSocket::disconnected, socket, nullptr);

    const QList<QByteArray> lines = head.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QByteArray target = requestLine.value(1);
    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    if (requestLine.value(0) == "GET" && path == m_webSocketPath.toLatin1()) {
        UpgradeRequest request;
        request.target = target;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        Q_EMIT upgradeRequested(socket, request);
        return;
    }
    addPendingConnection(socket);
    Q_EMIT newConnection();
    // The HTTP server starts reading on readyRead; the head is already buffered.
    if (socket->bytesAvailable() > 0)
        Q_EMIT socket->readyRead();
}

} // namespace tessarin::testserver
