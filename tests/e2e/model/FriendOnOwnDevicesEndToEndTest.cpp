// A friend added on one device of the account, seen from the account's other device: the copy
// of a message to that friend lands in a chat with a name, and a reply from there reaches them.

#include "TessarinCore/Crypto/Conversation.h"
#include "tests/e2e/model/ModelInstallation.h"
#include "tools/testserver/TestServer.h"

#include <algorithm>

namespace tessarin::test {
namespace {

class FriendOnOwnDevicesEndToEndTest : public ::testing::Test {
protected:
    FriendOnOwnDevicesEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }
    // Ann's desktop and laptop, and bob, whom neither device has met.
    void SetUp() override
    {
        desktop.registerAccount(server.baseUrl(), QStringLiteral("ann"));
        laptop.addAsSecondDevice(desktop, server.baseUrl());
        bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
        chat = Conversation::directID(desktop.id(), bob.id());
    }

    static SyncItemID contactItem(const UserID& user) { return SyncItemID::fromBytes(user.toByteArray()); }
    static std::optional<SyncItemState> contactRow(ModelInstallation& device, const UserID& user)
    {
        return device.model->store().syncItemState(Proto::SyncDomain::contact, contactItem(user));
    }
    static bool stored(ModelInstallation& device, const ConversationID& chat, const QString& body)
    {
        const auto messages = device.model->store().fetchMessagesBefore(chat, std::nullopt, 50);
        return std::any_of(messages.begin(), messages.end(), [&](const MessageRecord& m) { return m.body == body; });
    }
    static QCoro::Task<void> add(ModelInstallation& device, QString friendID, std::optional<bool>& added)
    {
        added = co_await device.model->addFriend(friendID);
    }
    static bool sent(ModelInstallation& device, const MessageID& id)
    {
        const auto message = device.model->store().fetchMessage(id);
        return message && (message->state == MessageState::sent || message->state == MessageState::delivered);
    }

    // Saves and delivers a text as the composer does.
    static std::optional<MessageID> say(ModelInstallation& device, const ConversationID& chat, const QString& text)
    {
        const auto id = runTask(device.model->sendText(text, chat, std::nullopt, {}));
        if (id)
            runTask(device.model->deliverMessage(*id));
        return id;
    }
    // The laptop replies in the chat and bob gets the reply.
    void replyReachesBob()
    {
        const QString reply = QStringLiteral("我在笔记本上");
        const auto id = say(laptop, chat, reply);
        ASSERT_TRUE(id.has_value());
        EXPECT_TRUE(waitUntil([&] { return sent(laptop, *id); }, 30000));
        EXPECT_TRUE(waitUntil([&] { return stored(bob, chat, reply); }, 30000));
    }

    testserver::TestServer server;
    ModelInstallation desktop, laptop, bob;
    ConversationID chat;
};

TEST_F(FriendOnOwnDevicesEndToEndTest, AFriendTheOtherDeviceNeverMetIsNamedThereAndGetsItsReply)
{
    ASSERT_TRUE(runTask(desktop.model->addFriend(bob.id().hex())));
    // The laptop hears of the friend before the first message, as it does when a person types it.
    ASSERT_TRUE(waitUntil([&] { return contactRow(laptop, bob.id()).has_value(); }, 30000));
    ASSERT_TRUE(say(desktop, chat, QStringLiteral("你好")).has_value());

    ASSERT_TRUE(waitUntil([&] { return stored(laptop, chat, QStringLiteral("你好")); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return laptop.conversation(chat).has_value(); }, 30000));
    EXPECT_EQ(laptop.conversation(chat)->peerUserID, bob.id());
    EXPECT_TRUE(waitUntil([&] { return laptop.model->conversationTitle(chat) == QStringLiteral("bob"); }, 30000))
        << laptop.model->conversationTitle(chat).toStdString();
    replyReachesBob();
}

TEST_F(FriendOnOwnDevicesEndToEndTest, AFriendTheOtherDeviceStarredKeepsTheStarOnBoth)
{
    ASSERT_TRUE(runTask(laptop.model->addFriend(bob.id().hex())));
    runTask(laptop.model->session().setContactStarred(bob.id(), true));
    ASSERT_TRUE(runTask(desktop.model->addFriend(bob.id().hex())));
    // The star reaches the desktop and stays on the laptop, wherever the desktop's add lands.
    ASSERT_TRUE(waitUntil([&] { return desktop.model->store().contactPreferences(bob.id()).starred; }, 30000));
    EXPECT_TRUE(laptop.model->store().contactPreferences(bob.id()).starred);

    ASSERT_TRUE(say(desktop, chat, QStringLiteral("你好")).has_value());
    ASSERT_TRUE(waitUntil([&] { return stored(laptop, chat, QStringLiteral("你好")); }, 30000));
    EXPECT_EQ(laptop.model->store().fetchConversation(chat)->peerUserID, bob.id());
    replyReachesBob();
}

TEST_F(FriendOnOwnDevicesEndToEndTest, BothDevicesAddingTheSameFriendAtOnceKeepTheChat)
{
    std::optional<bool> onDesktop, onLaptop;
    add(desktop, bob.id().hex(), onDesktop);
    add(laptop, bob.id().hex(), onLaptop);
    ASSERT_TRUE(waitUntil([&] { return onDesktop && onLaptop; }, 30000));
    EXPECT_TRUE(*onDesktop);
    EXPECT_TRUE(*onLaptop);
    ASSERT_TRUE(say(desktop, chat, QStringLiteral("你好")).has_value());
    ASSERT_TRUE(waitUntil([&] { return stored(laptop, chat, QStringLiteral("你好")); }, 30000));
    EXPECT_EQ(laptop.model->store().fetchConversation(chat)->peerUserID, bob.id());
    replyReachesBob();
}

} // namespace
} // namespace tessarin::test
