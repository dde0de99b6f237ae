#pragma once

// A reference server with test control on a free loopback port, and signed-in clients of it.

#include "tests/e2e/SessionClient.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace tessarin::test {

class ServerFixture : public ::testing::Test {
protected:
    ServerFixture() : server(options()) { EXPECT_TRUE(server.listen()); }

    static testserver::ServerOptions options()
    {
        testserver::ServerOptions options;
        options.testControl = true;
        return options;
    }

    // A registered, connected client.
    std::unique_ptr<SessionClient> client(const QString& name)
    {
        auto c = std::make_unique<SessionClient>(server.baseUrl());
        c->registerAccount(name);
        c->connect();
        return c;
    }

    testserver::TestServer server;
};

} // namespace tessarin::test
