#pragma once

#include "tools/testserver/Reply.h"

#include <QAbstractHttpServer>
#include <QList>
#include <QPointer>
#include <QTcpSocket>

#include <functional>

namespace tessarin::testserver {

// Qt's HTTP server with one entry point: every request goes to the dispatcher, whose reply
// is written back as it is.
class ApiServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Dispatch = std::function<Reply(const QHttpServerRequest&)>;
    explicit ApiServer(Dispatch dispatch, QObject* parent = nullptr);

    // Writes the answers held so far, each closing its connection; those whose client has
    // gone are dropped.
    void releaseHeld();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Dispatch m_dispatch;
    struct HeldAnswer {
        QPointer<QTcpSocket> socket;
        Reply reply;
    };
    QList<HeldAnswer> m_held;
};

} // namespace tessarin::testserver
