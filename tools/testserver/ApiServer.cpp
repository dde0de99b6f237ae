/*
 * Hands each HTTP request to the dispatch function and acts on the Reply: it cuts the connection,
 * parks the answer until releaseHeld, or writes the response at once.
 */
#include "tools/testserver/ApiServer.h"

#include <QHttpServerResponder>
#include <QTcpSocket>

#include <utility>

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
    if (reply.held) {
        m_held.append({socket, reply});
        return true;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    // A 204 response must not carry a body, so only the status is written.
    if (reply.status == 204)
        responder.write(status);
    else
        responder.write(reply.body, reply.contentType, status);
    return true;
}

void ApiServer::releaseHeld()
{
    // The list is emptied before any write, so each held answer is handled once.
    for (const HeldAnswer& held : std::exchange(m_held, {})) {
        // The QPointer turns null once its socket is deleted.
        if (!held.socket || held.socket->state() != QAbstractSocket::ConnectedState)
            continue;
        held.socket->write(held.reply.closingResponse());
        held.socket->disconnectFromHost();
    }
}

void ApiServer::missingHandler(const QHttpServerRequest&, QTcpSocket*)
{
    // Never reached: handleRequest answers every request.
}

} // namespace tessarin::testserver
