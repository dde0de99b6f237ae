#pragma once

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Model/AppModel.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace tessarin::test {

// One signed-in installation over a reference server: its own folder, keychain and model.
struct ChatInstallation {
    TempFolder folder;
    std::unique_ptr<AppModel> model;

    void open(const QString& server, const QString& name)
    {
        AppModelEnvironment environment;
        environment.dataRoot = folder.path();
        environment.keychain = std::make_shared<MemoryKeychainBackend>();
        environment.networkMonitor = new ManualNetworkPathMonitor;
        model = std::make_unique<AppModel>(QUrl(server), environment);
        runTask(model->start());
        runTask(model->registerAccount(QStringLiteral("invite"), name));
        ASSERT_EQ(model->phase(), AppPhase::ready());
        ASSERT_TRUE(waitUntil([&] { return model->connection() == ChatConnectionState::connected(); }));
    }
    // How many messages of the loaded window carry this body.
    int stored(const QString& body) const
    {
        int count = 0;
        for (const auto& m : model->messages())
            count += m.body == body ? 1 : 0;
        return count;
    }
    std::optional<MessageRecord> find(const QString& body) const
    {
        for (const MessageRecord& m : model->messages())
            if (m.body == body)
                return m;
        return std::nullopt;
    }
    ~ChatInstallation()
    {
        if (model)
            runTask(model->prepareForTermination());
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
};

} // namespace tessarin::test
