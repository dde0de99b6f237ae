/*
 * Checks how conversations are opened, named and marked: the user's own chat, adding a friend,
 * contact verification and notification clicks. addFriend validates the ID, looks the peer up,
 * then stores and selects the direct conversation; telling the user's other devices runs on its
 * own afterwards and cannot hold up or fail the chat. The fake engine can make the lookup or that
 * recording fail, or hold the recording open, so tests can end the session in between. Contacts
 * and conversations written directly to the store are waited for or reloaded before they are read.
 */
#include "tests/model/ModelFixture.h"

#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

namespace tessarin::test {
namespace {

class ConversationsTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
    }
    UserID me() const { return model->identity()->userID; }
};

TEST_F(ConversationsTest, OwnChatIsCreatedOnceAndTitled)
{
    // The user's own chat is the direct conversation whose two ends are the same user.
    const ConversationID own = Conversation::directID(me(), me());
    // Nothing is stored under this ID yet, so the generic title is used.
    EXPECT_EQ(model->conversationTitle(own), QString::fromUtf8("会话"));
    EXPECT_TRUE(runTask(model->openOwnChat()));
    EXPECT_TRUE(runTask(model->openOwnChat()));
    EXPECT_EQ(model->selectedConversation(), own);
    // Counts requests rather than changes: the second opening raises it although the chat was
    // already selected, so the view still comes to the front.
    EXPECT_EQ(model->chatNavigationRequest(), 2);
    ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 1; }));
    EXPECT_TRUE(model->isSelfConversation(own));
    EXPECT_EQ(model->conversationTitle(own), QString::fromUtf8("文件传输助手"));
}

TEST_F(ConversationsTest, AddFriendChecksTheIDThenOpensTheDirectConversation)
{
    const QString hint = QString::fromUtf8("请输入对方的 32 位用户 ID（可让对方点击左上角头像复制）");
    const UserID peer = UserID::random();
    // One digit too few, one too many, and the right length with characters that are not hex.
    for (const QString& bad : {peer.hex().left(31), peer.hex() + QStringLiteral("0"), QString(32, QLatin1Char('g'))}) {
        EXPECT_FALSE(runTask(model->addFriend(bad)));
        EXPECT_EQ(model->banner()->text, hint);
    }
    // Well formed, so it passes the format check and is refused with a message of its own.
    EXPECT_FALSE(runTask(model->addFriend(me().hex())));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("不能添加自己为朋友"));

    // The server's own message ends up after the colon in the banner.
    fake->lookUpError = std::make_exception_ptr(APIClient::APIError::http(404, QStringLiteral("not_found"), QString::fromUtf8("用户不存在")));
    EXPECT_FALSE(runTask(model->addFriend(peer.hex())));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("无法建立会话：用户不存在"));

    fake->lookUpError = nullptr;
    QString mixed = peer.hex();
    // Upper-case digits and surrounding blanks are accepted; the direct ID below is the one of the
    // plain form.
    mixed[0] = mixed[0].toUpper();
    mixed[5] = mixed[5].toUpper();
    EXPECT_TRUE(runTask(model->addFriend(QStringLiteral("  ") + mixed + QStringLiteral("\n"))));
    const ConversationID direct = Conversation::directID(me(), peer);
    EXPECT_EQ(model->selectedConversation(), direct);
    ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 1; }));
    // The peer is not a named contact, so the title is the short hex form.
    EXPECT_EQ(model->conversationTitle(direct), peer.shortHex());
    EXPECT_TRUE(runTask(model->addFriend(peer.hex())));
    // Adding the same friend again reuses the stored conversation instead of writing a second
    // record.
    EXPECT_EQ(model->store().fetchConversations().size(), 1u);
}

TEST_F(ConversationsTest, AddFriendTellsTheOtherDevicesAndOpensTheChatWhenThatFails)
{
    const UserID peer = UserID::random();
    EXPECT_FALSE(runTask(model->addFriend(me().hex())));
    fake->lookUpError = std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("x")));
    EXPECT_FALSE(runTask(model->addFriend(peer.hex())));
    // An add that was refused or whose lookup failed tells the other devices nothing.
    EXPECT_TRUE(fake->recordedFriends.isEmpty());

    fake->lookUpError = nullptr;
    fake->recordFriendError = std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("x")));
    // Removes the banner left by the failures above, so that the last check sees only what this
    // add produces.
    model->setBanner(std::nullopt);
    EXPECT_TRUE(runTask(model->addFriend(peer.hex())));
    // Waited for, since the recording may finish after addFriend has returned. The fake notes the
    // friend even when it is set to fail.
    EXPECT_TRUE(waitUntil([&] { return fake->recordedFriends == QList<UserID>{peer}; }));
    EXPECT_EQ(model->selectedConversation(), Conversation::directID(me(), peer));
    EXPECT_FALSE(model->banner());
}

TEST_F(ConversationsTest, AddFriendOpensTheChatWhileTheOtherDevicesAreStillBeingTold)
{
    const UserID peer = UserID::random();
    // Holds the recording open until it is woken, like a server that has not answered.
    fake->recordFriendHold = std::make_shared<Wakeup>();
    EXPECT_TRUE(runTask(model->addFriend(peer.hex())));
    EXPECT_EQ(model->selectedConversation(), Conversation::directID(me(), peer));
    EXPECT_EQ(model->chatNavigationRequest(), 1);
    EXPECT_TRUE(fake->recordedFriends.isEmpty());

    // Makes sure the recording has really arrived at the hold before it is woken.
    ASSERT_TRUE(waitUntil([&] { return fake->heldFriendRecordings == 1; }));
    fake->recordFriendHold->wakeAll();
    EXPECT_TRUE(waitUntil([&] { return fake->recordedFriends == QList<UserID>{peer}; }));
    // A recording that was allowed to finish must not also be reported as stopped.
    EXPECT_TRUE(fake->stoppedFriendRecordings.isEmpty());
}

// Whichever way the session ends, a push still waiting for the server is stopped, and nothing
// of it reaches the next session.
TEST_F(ConversationsTest, AFriendStillBeingToldIsStoppedWhenTheSessionEnds)
{
    // The endings take the model as an argument because each row builds a new one.
    const std::vector<std::pair<const char*, std::function<void(AppModel&)>>> endings = {
        {"sign-out", [](AppModel& m) { runTask(m.performLogout(AppModel::LogoutOptions{})); }},
        {"quit", [](AppModel& m) { runTask(m.prepareForTermination()); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        const UserID peer = UserID::random();
        // Set before the friend is added; otherwise the recording would be over before the session
        // ends and there would be nothing to stop.
        fake->recordFriendHold = std::make_shared<Wakeup>();
        ASSERT_TRUE(runTask(model->addFriend(peer.hex())));
        end(*model);
        EXPECT_TRUE(waitUntil([&] { return fake->stoppedFriendRecordings == QList<UserID>{peer}; }));
        EXPECT_TRUE(fake->recordedFriends.isEmpty());
        EXPECT_FALSE(model->banner());
    }
}

TEST_F(ConversationsTest, TitlesAndContactMarks)
{
    const UserID bob = UserID::random();
    model->store().pinContactIdentity(bob, QStringLiteral("bob"), QByteArray(32, 's'), QByteArray(32, 'd'), 1,
                                      std::nullopt, QDateTime::currentDateTimeUtc());
    // An empty note must not hide the username: the title below is still bob.
    model->store().setContactNote(bob, QString());
    const ConversationID direct = ConversationID::random();
    const ConversationID group = ConversationID::random();
    model->store().saveConversation(ConversationRecord::make(direct, ConversationKind::direct, bob));
    model->store().saveConversation(ConversationRecord::make(group, ConversationKind::group, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 2; }));
    runTask(model->reloadContacts());
    EXPECT_EQ(model->conversationTitle(direct), QStringLiteral("bob"));
    EXPECT_EQ(model->conversationTitle(group), QString::fromUtf8("会话"));
    EXPECT_EQ(model->peerContact(direct)->username, QStringLiteral("bob"));
    // A group has no single peer, so there is no contact to return.
    EXPECT_FALSE(model->peerContact(group));

    model->setBanner(AppBanner::danger(QStringLiteral("changed")));
    // Acknowledging a changed identity takes the banner down but does not mark the contact as
    // verified.
    runTask(model->clearIdentityChange(bob));
    EXPECT_FALSE(model->banner());
    EXPECT_FALSE(model->contacts().value(bob).verified);
    // A number compared for keys that are no longer pinned verifies nothing.
    ContactRecord before = model->contacts().value(bob);
    // A difference in this one key is enough for the mark to be refused; the unchanged record a
    // few lines below is accepted.
    before.ikSigPub = QByteArray(32, 'o');
    runTask(model->markContactVerified(before));
    EXPECT_FALSE(model->contacts().value(bob).verified);
    runTask(model->markContactVerified(model->contacts().value(bob)));
    EXPECT_TRUE(model->contacts().value(bob).verified);
    EXPECT_EQ(model->contacts().value(bob).verifiedAt, clock->nowMillis());

    // The safety number is the same 60 digits from both sides.
    const QStringList groups = model->safetyNumberGroups(model->contacts().value(bob));
    EXPECT_EQ(groups.size(), 12);
}

// The chat comes to the front as well: with only the selection set, a click on a notification
// while the favorites or the moments were shown raised the window and showed nothing new.
TEST_F(ConversationsTest, NotificationOpensItsConversation)
{
    const ConversationID id = ConversationID::random();
    // The model must have installed this handler by now, as calling an empty std::function throws.
    ASSERT_TRUE(notifications->onOpen);
    const int requests = model->chatNavigationRequest();
    // Text that is not an ID is ignored. The counter below rises by one for two clicks, so this
    // one did not navigate.
    notifications->onOpen(QStringLiteral("not-an-id"));
    notifications->onOpen(id.hex());
    ASSERT_TRUE(waitUntil([&] { return model->selectedConversation() == id; }));
    EXPECT_EQ(model->chatNavigationRequest(), requests + 1);
}

} // namespace
} // namespace tessarin::test
