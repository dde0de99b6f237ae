/*
 * Checks which groups a contact shares with the user, and how a chat with a contact is opened.
 * Groups are written to the chat store, while the fake engine supplies the replayed view that
 * sharedGroups examines for each of them. The result pairs the matching groups with a flag saying
 * that some records could not be used. The conversation list follows the store with a delay, so
 * tests wait for the expected count before they ask.
 */
#include "tests/model/ModelFixture.h"

#include "Tessarin/Model/TaskCancelledError.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/StoreError.h"

namespace tessarin::test {
namespace {

class ContactsTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
    }

    // Requires a signed-in model, as the identity is dereferenced unchecked.
    UserID me() const { return model->identity()->userID; }

    // A stored group; its replayed view holds `members` and says whether the chain verified.
    ConversationID group(std::optional<QString> name, QList<UserID> members, bool healthy = true,
                         const QString& storedTitle = {})
    {
        const ConversationID id = ConversationID::random();
        ConversationRecord record = ConversationRecord::make(id, ConversationKind::group, std::nullopt);
        // Kept apart from the name in the replayed view, so that a test can leave that name out
        // and see the stored title used instead.
        record.title = storedTitle;
        model->store().saveConversation(record);
        SessionEngine::GroupView view(id);
        view.name = std::move(name);
        view.isHealthy = healthy;
        for (const UserID& member : members)
            view.state.members.insert(member);
        // Filed under the ID of the stored record, since the model finds the group in the store
        // and then asks the engine for the view with that ID.
        fake->groupViews.insert(id, view);
        return id;
    }
    void waitListed(size_t count)
    {
        ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == count; }));
    }
    QStringList titles(const ContactSharedGroups& shared) const
    {
        QStringList result;
        for (const ContactSharedGroup& g : shared.groups)
            result.append(g.title);
        return result;
    }

    UserID friendID = UserID::random();
};

TEST_F(ContactsTest, SharedGroupsListOnlyVerifiedGroupsHoldingBothUsersInNameOrder)
{
    // Stored out of order on purpose. Numbers in titles sort by value, so 群2 comes before 群10; a
    // plain character comparison would put 群10 right after 群1.
    group(QStringLiteral("群10"), {me(), friendID});
    group(QStringLiteral("群2"), {me(), friendID});
    group(QStringLiteral("群1"), {me(), friendID});
    // This group and the next two lack the user, the friend, or both. They are listed as
    // conversations but not as shared, which leaves four of the seven.
    group(QStringLiteral("我已退出"), {friendID});
    group(QStringLiteral("对方不在"), {me()});
    group(QStringLiteral("空群"), {});
    const ConversationID untitled = group(std::nullopt, {me(), friendID}, true, QStringLiteral("群3"));
    waitListed(7);

    ContactSharedGroups shared = runTask(model->sharedGroups(friendID));
    EXPECT_EQ(titles(shared), (QStringList{QStringLiteral("群1"), QStringLiteral("群2"), QStringLiteral("群3"),
                                           QStringLiteral("群10")}));
    // Groups that merely lack one of the two users were read without trouble, so they do not raise
    // the flag.
    EXPECT_FALSE(shared.hasUnavailableRecords);
    EXPECT_EQ(shared.groups[2].id, untitled);

    // A group whose chain does not verify is left out even with both users in its partial set.
    group(QStringLiteral("坏链"), {me(), friendID}, false);
    waitListed(8);
    shared = runTask(model->sharedGroups(friendID));
    EXPECT_EQ(shared.groups.size(), 4);
    EXPECT_TRUE(shared.hasUnavailableRecords);

    EXPECT_TRUE(runTask(model->sharedGroups(UserID::random())).groups.isEmpty());
}

TEST_F(ContactsTest, AnUnreadableGroupRaisesTheFlagAndTheRestAreStillExamined)
{
    group(QStringLiteral("一"), {me(), friendID});
    group(QStringLiteral("二"), {me(), friendID});
    waitListed(2);
    // Applies to each view asked for. The two calls counted below show that the first failure does
    // not stop the loop.
    fake->groupViewError = std::make_exception_ptr(std::runtime_error("replay failed"));
    const ContactSharedGroups shared = runTask(model->sharedGroups(friendID));
    EXPECT_TRUE(shared.groups.isEmpty());
    EXPECT_TRUE(shared.hasUnavailableRecords);
    EXPECT_EQ(fake->groupViewCalls, 2);
}

TEST_F(ContactsTest, CancellingStopsAtTheNextGroupWithoutAResult)
{
    for (int i = 0; i < 3; ++i)
        group(QString::number(i), {me(), friendID});
    waitListed(3);
    TaskHandle task = newTask();
    // Cancels from inside the first view request. The loop notices before asking for the second of
    // the three groups, so one call is counted and no partial list comes back.
    fake->onGroupView = [task](const ConversationID&) { task->cancel(); };
    EXPECT_THROW(runTask(model->sharedGroups(friendID, task)), TaskCancelledError);
    EXPECT_EQ(fake->groupViewCalls, 1);
}

TEST_F(ContactsTest, AClosedStoreFailsTheWholeList)
{
    // With the store closed, the groups cannot even be enumerated. That is thrown to the caller,
    // unlike a single unreadable group, which only raises the flag.
    model->store().close();
    EXPECT_THROW(runTask(model->sharedGroups(friendID)), StoreError);
}

TEST_F(ContactsTest, OpenChatSelectsAStoredConversationOrTakesTheAddFriendPath)
{
    // The ID of a direct conversation is derived from the two user IDs, so it is known before the
    // conversation exists.
    const ConversationID direct = Conversation::directID(me(), friendID);
    // Not stored: the add-friend path creates and selects it.
    EXPECT_TRUE(runTask(model->openChat(friendID)));
    EXPECT_EQ(model->selectedConversation(), direct);

    // Stored: selected without asking the server.
    model->setSelectedConversation(std::nullopt);
    // From here on a lookup fails and would leave a banner, so the success and the missing banner
    // below show that none was made.
    fake->lookUpError = std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("x")));
    EXPECT_TRUE(runTask(model->openChat(friendID)));
    EXPECT_EQ(model->selectedConversation(), direct);
    EXPECT_FALSE(model->banner());

    // A peer that cannot be verified: the add-friend banner and false.
    EXPECT_FALSE(runTask(model->openChat(UserID::random())));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("无法建立会话：当前网络不可用，请检查网络设置。"));

    // Oneself: the conversation with one's own devices.
    EXPECT_TRUE(runTask(model->openChat(me())));
    // The lookup error is still set, so this chat opens without a lookup too.
    EXPECT_EQ(model->selectedConversation(), Conversation::directID(me(), me()));
}

// Adds no SetUp, so no account is registered and the model has no identity.
class SignedOutContactsTest : public ModelFixture {};

TEST_F(SignedOutContactsTest, WithoutAnAccountNothingOpensAndNoGroupIsListed)
{
    makeModel();
    runTask(model->start());
    ASSERT_FALSE(model->identity());
    EXPECT_FALSE(runTask(model->openChat(UserID::random())));
    const ContactSharedGroups shared = runTask(model->sharedGroups(UserID::random()));
    EXPECT_TRUE(shared.groups.isEmpty());
    // The flag tells this empty list apart from one that means no group is shared.
    EXPECT_TRUE(shared.hasUnavailableRecords);
}

} // namespace
} // namespace tessarin::test
