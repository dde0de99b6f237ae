#pragma once

#include "tools/testserver/Reply.h"

#include <QAbstractHttpServer>

#include <functional>

namespace tessarin::testserver {

// Qt's HTTP server with one entry point: every request goes to the dispatcher, whose reply
// is written back as it is.
class ApiServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Dispatch = std::function<Reply(const QHttpServerRequest&)>;
    explicit ApiServer(Dispatch dispatch, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    Dispatch m_dispatch;
};

} // namespace tessarin::testserver
