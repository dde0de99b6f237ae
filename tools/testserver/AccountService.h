#pragma once

#include "tools/testserver/Reply.h"
#include "tools/testserver/Request.h"

namespace tessarin::testserver {

class Router;
struct ServerContext;

// Registration, the challenge login and logout.
class AccountService {
public:
    explicit AccountService(ServerContext& context) : m_context(context) {}
    void addRoutes(Router& router);

    // How long a login challenge and a bearer token stay good, in seconds.
    static constexpr int challengeLifetime = 60;
    static constexpr int tokenLifetime = 86400;

private:
    Reply registerAccount(const Request& request);
    Reply challenge(const Request& request);
    Reply verify(const Request& request);
    Reply logout(const Request& request);

    ServerContext& m_context;
};

} // namespace tessarin::testserver
