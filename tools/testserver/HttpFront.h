#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

namespace tessarin::testserver {

// The request line and headers of a WebSocket upgrade, read without consuming them.
struct UpgradeRequest {
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(QByteArrayView name) const;
};

// The listening socket. It looks at the head of every new connection before anyone reads
// it: upgrade requests for the WebSocket path go to `upgradeRequested`, where the server can
// still answer 401 or 426; every other connection is queued for the HTTP server untouched.
class HttpFront : public QTcpServer {
    Q_OBJECT
public:
    explicit HttpFront(QString webSocketPath, QObject* parent = nullptr);

    static constexpr qsizetype maxHeadBytes = 16 * 1024;

Q_SIGNALS:
    // The receiver owns the socket from here on; the request bytes are still unread on it.
    void upgradeRequested(QTcpSocket* socket, const tessarin::testserver::UpgradeRequest& request);

protected:
    void incomingConnection(qintptr handle) override;

private:
    void inspect(QTcpSocket* socket);

    QString m_webSocketPath;
};

} // namespace tessarin::testserver
