#pragma once

#include "tools/testserver/AccountStore.h"
#include "tools/testserver/ServerOptions.h"

#include <QDateTime>

#include <functional>

namespace tessarin::testserver {

class DeliveryHub;
class TestControl;

// What the parts of the server share: the options, the accounts, the live WebSocket side,
// the test switches (null unless enabled) and the hook that schedules saving the state.
struct ServerContext {
    ServerOptions options;
    AccountStore accounts;
    DeliveryHub* hub = nullptr;
    TestControl* control = nullptr;
    std::function<void()> markChanged = [] {};

    static qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }
};

} // namespace tessarin::testserver
