/*
 * Serves fixed HTML pages from memory on a local port. A new connection's socket hands its bytes
 * to answer(), which gathers them per socket until the request head is complete, looks the path up
 * among the registered pages, writes one response and closes. The work runs from socket signals,
 * so the server's thread has to run its event loop.
 */
#pragma once

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace tessarin::test {

// A web server on the loopback address for pages a test or the tour shows: each GET of a known
// path answers its HTML, any other path 404. It never touches the network.
class LocalWebServer : public QTcpServer {
public:
    LocalWebServer()
    {
        // No port is given, so the system picks a free one; url() reads it back.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // `path` needs its leading slash and is matched whole, a query string included.
    void setPage(const QString& path, const QByteArray& html) { m_pages.insert(path, html); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }
    int requests() const { return m_requests; }

private:
    void answer(QTcpSocket* socket)
    {
        m_buffered[socket] += socket->readAll();
        const QByteArray& request = m_buffered[socket];
        if (!request.contains("\r\n\r\n"))
            return;
        // Counted once the head is whole, requests for unknown paths included.
        ++m_requests;
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        const QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
        // The path is already copied out; `request` refers into this entry and must not be used
        // from here on.
        m_buffered.remove(socket);
        const bool known = m_pages.contains(path);
        const QByteArray body = known ? m_pages.value(path) : QByteArray("<html><body>missing</body></html>");
        socket->write((known ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                      + QByteArray("Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: ")
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QHash<QString, QByteArray> m_pages;
    QHash<QTcpSocket*, QByteArray> m_buffered;
    int m_requests = 0;
};

} // namespace tessarin::test
