/*
 * Gives a test a running AppModel on a temporary folder and an in-memory keychain, and shuts it
 * down in order. open() must come first, because the model is null until then; it returns once
 * start() has finished. The destructor waits for a ready model to settle, then terminates it and
 * destroys it while folder and keychain still exist.
 */
#pragma once

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Model/AppModel.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestServer.h"

#include <memory>

namespace tessarin::test {

// A started model with its own folder and in-memory keychain, over a server URL.
struct AccountModelFixture {
    TempFolder folder;
    std::shared_ptr<MemoryKeychainBackend> keychain = std::make_shared<MemoryKeychainBackend>();
    std::unique_ptr<AppModel> model;

    void open(const QString& server, std::shared_ptr<DeviceAuthenticator> authenticator = {},
              SessionFactory sessionFactory = {})
    {
        AppModelEnvironment environment;
        environment.dataRoot = folder.path();
        environment.keychain = keychain;
        environment.networkMonitor = new ManualNetworkPathMonitor;
        environment.authenticator = std::move(authenticator);
        environment.sessionFactory = std::move(sessionFactory);
        model = std::make_unique<AppModel>(QUrl(server), environment);
        runTask(model->start());
    }
    ~AccountModelFixture()
    {
        // A test that ended before open() has no model to shut down.
        if (!model)
            return;
        // Let the sign-in's background requests finish before shutting down, so none is cut off.
        if (model->phase() == AppPhase::ready())
            waitUntil([&] { return model->connection() == ChatConnectionState::connected() && !model->connectionAttempt(); },
                      5000);
        runTask(model->prepareForTermination());
        model.reset();
        // deleteLater() only queues a deletion for an event loop; delivering it here destroys
        // those objects before the folder and keychain go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace tessarin::test
