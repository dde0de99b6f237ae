/*
 * Declares handlers that each turn a Request into a Reply, a helper that yields the JSON for one
 * user id, and addRoutes, which takes the Router.
 */
#pragma once

#include "tools/testserver/Reply.h"
#include "tools/testserver/Request.h"

#include <QJsonObject>

namespace tessarin::testserver {

class Router;
struct ServerContext;

// The key directory, the account's devices and their signed prekeys.
class DirectoryService {
public:
    explicit DirectoryService(ServerContext& context) : m_context(context) {}
    void addRoutes(Router& router);

    static constexpr int maxBulkUsers = 500;

private:
    QJsonObject directoryOf(const QString& userId) const;
    Reply directory(const Request& request);
    Reply bulkDirectory(const Request& request);
    Reply addDevice(const Request& request);
    Reply ownDevices(const Request& request);
    Reply revokeDevice(const Request& request);
    Reply uploadPrekey(const Request& request);
    Reply replaceCertificate(const Request& request);

    // Held by reference and not owned, so the context must outlive this service.
    ServerContext& m_context;
};

} // namespace tessarin::testserver
