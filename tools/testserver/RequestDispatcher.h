#pragma once

#include "tools/testserver/Reply.h"
#include "tools/testserver/Router.h"

class QHttpServerRequest;

namespace tessarin::testserver {

class ClientPolicy;
struct ServerContext;

// The path every REST request takes: injected test failures, routing, the build check,
// the bearer token, the handler, and the error envelope for whatever a handler refuses.
class RequestDispatcher {
public:
    RequestDispatcher(ServerContext& context, const ClientPolicy& policy) : m_context(context), m_policy(policy) {}

    Router& router() { return m_router; }
    Reply dispatch(const QHttpServerRequest& request);

private:
    Reply handle(Request& request);

    ServerContext& m_context;
    const ClientPolicy& m_policy;
    Router m_router;
};

} // namespace tessarin::testserver
