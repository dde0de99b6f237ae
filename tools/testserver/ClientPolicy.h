#pragma once

#include "tools/testserver/Reply.h"
#include "tools/testserver/Request.h"

namespace tessarin::testserver {

class Router;
struct ServerContext;

// The release policy, and the build check that answers outdated clients with 426.
class ClientPolicy {
public:
    explicit ClientPolicy(const ServerContext& context) : m_context(context) {}
    void addRoutes(Router& router);

    // True when a client that reports `build` must update before it may be served.
    bool refuses(const QByteArray& build) const;

private:
    Reply policy(const Request& request);

    const ServerContext& m_context;
};

} // namespace tessarin::testserver
