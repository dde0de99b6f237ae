#pragma once

#include "tests/calls/ToneEngine.h"
#include "tests/e2e/model/ModelInstallation.h"
#include "tools/testserver/TestServer.h"

namespace tessarin::test {

// Two friends on one reference server, ann and bob, whose models call on real engines over
// 127.0.0.1 with a test tone each (440 and 880 Hz); what each decodes is counted.
struct CallingFriends {
    testserver::TestServer server{testserver::ServerOptions{}};
    qint64 annDecoded = 0;
    qint64 bobDecoded = 0;
    ModelInstallation ann;
    ModelInstallation bob;

    // False when the server does not listen or the friendship is not made.
    bool setUp()
    {
        if (!server.listen())
            return false;
        ann.callDependencies = toneCalls(440, &annDecoded);
        bob.callDependencies = toneCalls(880, &bobDecoded);
        ann.registerAccount(server.baseUrl(), QStringLiteral("ann"));
        bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
        return runTask(ann.model->addFriend(bob.id().hex())) && runTask(bob.model->addFriend(ann.id().hex()));
    }
};

} // namespace tessarin::test
