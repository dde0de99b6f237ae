#pragma once

#include "tools/testserver/Reply.h"
#include "tools/testserver/Request.h"

#include <QHash>

namespace tessarin::testserver {

class Router;
struct ServerContext;

// TURN credentials (fixed values: no relay runs beside this server) and push tokens, which
// are accepted and kept per device but never used, since nothing here sends pushes.
class CallService {
public:
    explicit CallService(ServerContext& context) : m_context(context) {}
    void addRoutes(Router& router);

private:
    Reply turnCredentials(const Request& request);
    Reply registerPushToken(const Request& request);
    Reply unregisterPushToken(const Request& request);

    ServerContext& m_context;
    // device id + "/" + kind -> token
    QHash<QString, QString> m_pushTokens;
};

} // namespace tessarin::testserver
