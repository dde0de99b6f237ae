// The model over the real session engine against the in-process reference server.

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Model/AppModel.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QThreadPool>

namespace tessarin::test {
namespace {

// One user's installation: its folder and keychain outlive the models built over them.
struct Installation {
    TempFolder folder;
    std::shared_ptr<MemoryKeychainBackend> keychain = std::make_shared<MemoryKeychainBackend>();
    std::unique_ptr<AppModel> model;

    void open(const QString& server)
    {
        AppModelEnvironment environment;
        environment.dataRoot = folder.path();
        environment.keychain = keychain;
        environment.networkMonitor = new ManualNetworkPathMonitor;
        model = std::make_unique<AppModel>(QUrl(server), environment);
        runTask(model->start());
    }
    void close()
    {
        if (model)
            runTask(model->prepareForTermination());
        model.reset();
    }
    void waitConnected()
    {
        ASSERT_TRUE(waitUntil([&] { return model->connection() == ChatConnectionState::connected(); }));
    }
    bool windowHas(const QString& body) const
    {
        return std::any_of(model->messages().begin(), model->messages().end(),
                           [&](const MessageRecord& m) { return m.body == body; });
    }
    ~Installation()
    {
        close();
        // See ModelFixture: pool threads end before the process does.
        QThreadPool::globalInstance()->waitForDone();
    }
};

class ModelEndToEndTest : public ::testing::Test {
protected:
    ModelEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }

    void registerUser(Installation& user, const QString& name)
    {
        user.open(server.baseUrl());
        ASSERT_EQ(user.model->phase(), AppPhase::onboarding());
        runTask(user.model->registerAccount(QStringLiteral("invite"), name));
        ASSERT_EQ(user.model->phase(), AppPhase::ready()) << user.model->banner().value_or(AppBanner{}).text.toStdString();
        user.waitConnected();
    }

    testserver::TestServer server;
};

TEST_F(ModelEndToEndTest, RegisterChatBothWaysAndRestoreAfterRestart)
{
    Installation ann;
    Installation bob;
    registerUser(ann, QStringLiteral("ann"));
    registerUser(bob, QStringLiteral("bob"));
    const UserID annID = ann.model->identity()->userID;

    ASSERT_TRUE(runTask(ann.model->addFriend(bob.model->identity()->userID.hex())));
    runTask(ann.model->sendText(QStringLiteral("hello bob")));
    ASSERT_TRUE(waitUntil([&] { return ann.windowHas(QStringLiteral("hello bob")); }));

    // Bob's list shows the new conversation, unread; opening it shows the message.
    ASSERT_TRUE(waitUntil([&] {
        return !bob.model->conversations().empty() && bob.model->conversations().front().unreadCount == 1;
    }));
    const ConversationID conversation = bob.model->conversations().front().convID;
    bob.model->setSelectedConversation(conversation);
    bob.model->setVisibleConversation(conversation);
    ASSERT_TRUE(waitUntil([&] { return bob.windowHas(QStringLiteral("hello bob")); }));
    EXPECT_EQ(bob.model->conversationTitle(conversation), QStringLiteral("ann"));
    runTask(bob.model->markConversationRead());
    ASSERT_TRUE(waitUntil([&] { return bob.model->conversations().front().unreadCount == 0; }));

    runTask(bob.model->sendText(QStringLiteral("hi ann")));
    ASSERT_TRUE(waitUntil([&] { return ann.windowHas(QStringLiteral("hi ann")); }));

    // A restart restores the account from the keychain and the database, without registering.
    ann.close();
    ann.open(server.baseUrl());
    EXPECT_EQ(ann.model->phase(), AppPhase::ready());
    EXPECT_TRUE(ann.model->restoredSessionOnLaunch());
    EXPECT_EQ(ann.model->identity()->userID, annID);
    ann.waitConnected();
    ASSERT_TRUE(waitUntil([&] { return ann.model->conversations().size() == 1; }));
    ann.model->setSelectedConversation(ann.model->conversations().front().convID);
    ASSERT_TRUE(waitUntil([&] { return ann.windowHas(QStringLiteral("hi ann")); }));
}

} // namespace
} // namespace tessarin::test
