/*
 * Plays an HTTP/1.1 server on the loopback address for client tests. Bytes from each socket gather
 * in that socket's own buffer until a whole request is there; it is then parsed, recorded,
 * answered from the front of the canned queue and announced with requestRecorded. The work is
 * driven by Qt signals, so an event loop must be running while a test waits. An answer queued too
 * late misses its request, which gets the 404, and goes to the next one instead.
 */
#include "tests/kit/API/FakeHttpServer.h"

#include <QJsonDocument>

#include <algorithm>
#include <memory>

namespace tessarin::test {

QJsonObject RecordedRequest::json() const
{
    // A body that is not a JSON object gives an empty object, not an error.
    return QJsonDocument::fromJson(body).object();
}

FakeHttpServer::FakeHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
    // Port 0 lets the system choose a free port, which baseURL() reads back, so test runs side by
    // side do not collide.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeHttpServer::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void FakeHttpServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Buffers are keyed by the socket's address, so an entry left behind could pass its
            // bytes to a later socket at the same address.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::onReadable(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        const QUrl target(QString::fromLatin1(start.value(1)));
        request.path = target.path();
        request.hasQuery = target.hasQuery();
        request.query = target.query(QUrl::FullyEncoded);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // A request without a Content-Length counts as having no body, since the empty value
        // converts to 0. The 4 below is the blank line's "\r\n\r\n": with headerEnd 100 and a
        // length of 20, 124 bytes must be there.
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        // Recorded before it is answered, so a test that has its reply finds the request in
        // last().
        m_requests.append(request);
        answer(socket, request);
        emit requestRecorded();
    }
}

void FakeHttpServer::answer(QTcpSocket* socket, const RecordedRequest&)
{
    CannedResponse response = CannedResponse::json(404, "no canned response");
    if (!m_queue.empty()) {
        response = m_queue.front();
        m_queue.pop_front();
    }
    switch (response.action) {
    case CannedResponse::Action::hold:
        // The socket stays open and silent, so the client waits until it gives up by itself.
        return;
    case CannedResponse::Action::drop:
        socket->abort();
        return;
    case CannedResponse::Action::truncate:
        // Announces 100 bytes more than it sends: a body of 5 bytes is declared as 105.
        socket->write("HTTP/1.1 " + QByteArray::number(response.status) + " Canned\r\nContent-Length: "
                      + QByteArray::number(response.body.size() + 100) + "\r\n\r\n" + response.body);
        socket->disconnectFromHost();
        return;
    case CannedResponse::Action::stream:
        stream(socket, response);
        return;
    case CannedResponse::Action::reply:
        break;
    }
    // HTTP allows a 204 neither a body nor a Content-Length, so both are left out whatever was
    // queued.
    const QByteArray body = response.status == 204 ? QByteArray() : response.body;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Canned\r\n";
    head += "Content-Type: application/json\r\n";
    if (response.status != 204)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    // Closes only after the pending bytes are written; abort() would throw them away.
    socket->disconnectFromHost();
}

void FakeHttpServer::stream(QTcpSocket* socket, const CannedResponse& response)
{
    QByteArray head = "HTTP/1.1 200 Canned\r\nContent-Type: application/json\r\n";
    if (response.declaredBytes)
        head += "Content-Length: " + QByteArray::number(*response.declaredBytes) + "\r\n";
    socket->write(head + "\r\n");
    // Kept a little ahead of the socket, so what was sent is about what the client took.
    auto left = std::make_shared<qint64>(response.streamBytes);
    // The lambda is copied into the connection and outlives this call. The shared counter lets the
    // direct first call and the later signals count down the same total.
    auto refill = [this, socket, left] {
        constexpr qint64 chunk = 256 * 1024;
        // Writing pauses once 512 KiB wait in the socket and resumes when bytesWritten reports
        // progress.
        while (*left > 0 && socket->bytesToWrite() < 2 * chunk) {
            const qint64 size = std::min(chunk, *left);
            socket->write(QByteArray(size, ' '));
            *left -= size;
            m_streamed += size;
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    refill();
}

} // namespace tessarin::test
