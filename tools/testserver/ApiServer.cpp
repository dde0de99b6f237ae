#include "tools/testserver/ApiServer.h"

#include <QHttpServerResponder>
#include <QTcpSocket>

namespace tessarin::testserver {

ApiServer::ApiServer(Dispatch dispatch, QObject* parent) : QAbstractHttpServer(parent), m_dispatch(std::move(dispatch))
{
}

bool ApiServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const Reply reply = m_dispatch(request);
    if (reply.lost) {
        socket->abort();
        return true;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    if (reply.status == 204)
        responder.write(status);
    else
        responder.write(reply.body, reply.contentType, status);
    return true;
}

void ApiServer::missingHandler(const QHttpServerRequest&, QTcpSocket*)
{
    // Never reached: handleRequest answers every request.
}

} // namespace tessarin::testserver
