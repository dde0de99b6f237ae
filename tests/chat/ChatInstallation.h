#pragma once

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Model/AppModel.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestServer.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace tessarin::test {

// One signed-in installation over a reference server: its own folder, keychain and model.
struct ChatInstallation {
    TempFolder folder;
    std::unique_ptr<AppModel> model;

    // `adjust` may put in what a test watches (a notification centre, say).
    void open(const QString& server, const QString& name, const std::function<void(AppModelEnvironment&)>& adjust = {})
    {
        AppModelEnvironment environment;
        environment.dataRoot = folder.path();
        environment.keychain = std::make_shared<MemoryKeychainBackend>();
        environment.networkMonitor = new ManualNetworkPathMonitor;
        if (adjust)
            adjust(environment);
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
    // Whether the server has taken this outgoing message, which it may announce after the peer
    // already has it; only then can it be recalled.
    bool accepted(const QString& body) const
    {
        const std::optional<MessageRecord> m = find(body);
        return m && (m->state == MessageState::sent || m->state == MessageState::delivered);
    }
    ~ChatInstallation()
    {
        if (model)
            runTask(model->prepareForTermination());
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
};

// Ann and Bob signed in over a reference server with its test controls, friends, and Ann's side of
// their conversation selected.
class ChatPairTest : public ::testing::Test {
protected:
    ChatPairTest() : server(options()) { EXPECT_TRUE(server.listen()); }
    static testserver::ServerOptions options()
    {
        testserver::ServerOptions o;
        o.testControl = true;
        return o;
    }
    void SetUp() override
    {
        ann.open(server.baseUrl(), QStringLiteral("ann"));
        bob.open(server.baseUrl(), QStringLiteral("bob"));
        ASSERT_TRUE(runTask(ann.model->addFriend(bob.model->identity()->userID.hex())));
        ASSERT_TRUE(waitUntil([&] { return !ann.model->conversations().empty(); }));
        conversation = ann.model->conversations().front().convID;
        ann.model->setSelectedConversation(conversation);
    }

    testserver::TestServer server;
    ChatInstallation ann;
    ChatInstallation bob;
    ConversationID conversation;
};

} // namespace tessarin::test
