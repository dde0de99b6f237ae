/*
 * Tests how the model shows and changes group conversations: ordering and naming members, warning
 * about a member chain that does not verify, and running membership, rename, create and leave
 * operations. Each test starts from a registered model with one listed group, writes contacts and
 * members to the model's store, and sets the views, directory names and errors the fake engine
 * answers with. A refresh reads the engine's view, syncs, and reads the view again. Tests
 * therefore change the fake first, wait for the refresh, and only then compare the model's state
 * and banner.
 */
#include "tests/model/ModelFixture.h"

#include "TessarinKit/Session/SessionError.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/DirectionScope.h"

namespace tessarin::test {
namespace {

class GroupsTest : public ModelFixture {
protected:
    void SetUp() override
    {
        // The order matters: view() puts the model's own user into the group and so dereferences
        // the identity, which exists only after registration.
        makeModel();
        runTask(model->start());
        registerReady();
        group = ConversationID::random();
        model->store().saveConversation(ConversationRecord::make(group, ConversationKind::group, std::nullopt));
        // Saving reaches the model's list asynchronously. Until the group is listed, selecting it
        // would not count as selecting a group.
        ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 1; }));
        fake->groupViews.insert(group, view(group));
    }

    // Valid only while the model has an identity, so not before registration or after logout.
    UserID me() const { return model->identity()->userID; }
    SessionEngine::GroupView view(const ConversationID& id, std::optional<QString> name = QStringLiteral("家人")) const
    {
        SessionEngine::GroupView result(id);
        result.name = std::move(name);
        result.state.members.insert(me());
        return result;
    }
    // Stores a pinned contact under a random ID. A note, where given, is shown in place of the
    // username, even if it holds nothing but blanks.
    UserID contact(const QString& username, std::optional<QString> note = std::nullopt)
    {
        const UserID user = UserID::random();
        model->store().pinContactIdentity(user, username, QByteArray(32, 's'), QByteArray(32, 'd'), 1, std::nullopt,
                                          QDateTime::currentDateTimeUtc());
        model->store().setContactNote(user, note);
        return user;
    }
    GroupMemberRecord member(const UserID& user, bool admin = false) const
    {
        GroupMemberRecord record;
        record.convID = group;
        record.userID = user;
        record.isAdmin = admin;
        return record;
    }
    // Selects the group and waits until its refresh has written the view.
    void selectGroup()
    {
        // Read before selecting, so that both view reads of the refresh started by the selection
        // are counted: one before the sync and one after it.
        const int before = fake->groupViewCalls;
        model->setSelectedConversation(group);
        ASSERT_TRUE(waitUntil([&] { return fake->groupViewCalls >= before + 2 && model->groupState(); }));
        // A refresh that runs to its end; the selection's own, superseded, writes nothing more.
        runTask(model->refreshGroupState(group));
    }
    // The names in the order the model sorts them, so a test can compare one list and see both the
    // order and the naming.
    QStringList order() const
    {
        QStringList names;
        for (const AppModel::GroupMemberEntry& entry : model->sortedGroupMembers())
            names.append(model->displayName(entry.member.userID));
        return names;
    }

    ConversationID group;
};

TEST_F(GroupsTest, MembersShowCreatorThenAdminsThenNamesInCodePointOrder)
{
    const UserID creator = contact(QStringLiteral("zed"));
    const UserID admin = contact(QStringLiteral("yan"));
    const UserID blanks = contact(QStringLiteral("aaa"), QStringLiteral("  "));
    // No contact is stored for this ID, so it shows and sorts as its first eight digits, 01234567.
    const UserID stranger = UserID::fromHex(QStringLiteral("0123456789abcdef0123456789abcdef"));
    const UserID bob = contact(QStringLiteral("bob"));
    const UserID fullWidth = contact(QStringLiteral("！"));
    const UserID supplementary = contact(QStringLiteral("𠀀"));
    // Written in the exact reverse of the expected order. The creator's row carries no admin flag,
    // so its first place can come only from the creator named in the view.
    model->store().replaceGroupMembers(group, {member(supplementary), member(fullWidth), member(bob), member(stranger),
                                               member(blanks), member(admin, true), member(creator)});
    SessionEngine::GroupView withCreator = view(group);
    withCreator.state.creator = creator;
    fake->groupViews.insert(group, withCreator);
    selectGroup();
    runTask(model->reloadContacts());

    // The two-blank note sorts by U+0020, before the digit 0; the username aaa would have landed
    // after 01234567. The last two names tell code points from UTF-16 units: U+FF01 is below
    // U+20000, but the latter's first surrogate, D840, is below FF01 and would put it first.
    EXPECT_EQ(order(), (QStringList{QStringLiteral("zed"), QStringLiteral("yan"), QStringLiteral("  "),
                                    QStringLiteral("01234567"), QStringLiteral("bob"), QStringLiteral("！"),
                                    QStringLiteral("𠀀")}));

    // A creator who left, or no view at all: nobody counts as creator.
    withCreator.state.creator = UserID::random();
    // This creator is not among the members, so zed loses the first place and sorts by name
    // between bob and the full-width mark. The admin yan moves to the front.
    fake->groupViews.insert(group, withCreator);
    runTask(model->refreshGroupState(group));
    EXPECT_EQ(order().first(), QStringLiteral("yan"));
    EXPECT_EQ(order().at(1), QStringLiteral("  "));
    EXPECT_EQ(order().last(), QStringLiteral("𠀀"));
}

TEST_F(GroupsTest, EqualNamesKeepTheStoreOrder)
{
    const UserID first = contact(QStringLiteral("bob"));
    const UserID second = contact(QStringLiteral("bob"));
    const UserID alice = contact(QStringLiteral("alice"));
    model->store().replaceGroupMembers(group, {member(first), member(second), member(alice)});
    selectGroup();
    runTask(model->reloadContacts());
    const std::vector<AppModel::GroupMemberEntry> sorted = model->sortedGroupMembers();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].member.userID, alice);
    QList<UserID> stored;
    // The expected order is read back from the model rather than taken from the insertion above,
    // because the IDs are random and the test assumes nothing about how the store orders its rows.
    for (const GroupMemberRecord& record : model->groupMembers())
        if (record.userID != alice)
            stored.append(record.userID);
    EXPECT_EQ(sorted[1].member.userID, stored[0]);
    EXPECT_EQ(sorted[2].member.userID, stored[1]);
    EXPECT_TRUE(sorted[1].contact.has_value());
}

TEST_F(GroupsTest, MembersWhoAreNotContactsAreNamedFromTheDirectoryWithoutBecomingContacts)
{
    const UserID bob = contact(QStringLiteral("bob"));
    const UserID carol = UserID::random(); // in the directory, never met
    const UserID ghost = UserID::random(); // unknown to the directory
    fake->directoryNames.insert(carol, QStringLiteral("carol"));
    model->store().replaceGroupMembers(group, {member(me()), member(bob), member(carol), member(ghost)});
    selectGroup();

    ASSERT_TRUE(waitUntil([&] { return model->displayName(carol) == QStringLiteral("carol"); }));
    // Carol's name can appear before the whole lookup has ended. Checking ghost earlier would
    // prove nothing, as an unanswered name also shows the short ID.
    ASSERT_TRUE(waitUntil([&] { return !model->isLookingUpMemberNames(); }));
    EXPECT_EQ(model->displayName(ghost), ghost.shortHex());
    // Only the strangers are asked for, and naming them pins nobody.
    EXPECT_EQ(QSet<UserID>(fake->directoryLookups.cbegin(), fake->directoryLookups.cend()), (QSet<UserID>{carol, ghost}));
    EXPECT_FALSE(model->contacts().contains(carol));
    EXPECT_FALSE(model->store().fetchContact(carol).has_value());

    // Opening the group again asks only for the one the directory did not know.
    fake->directoryLookups.clear();
    runTask(model->refreshGroupState(group));
    ASSERT_TRUE(waitUntil([&] { return !model->isLookingUpMemberNames(); }));
    EXPECT_EQ(fake->directoryLookups, QList<UserID>{ghost});

    // Signing out forgets the names.
    runTask(model->performLogout(AppModel::LogoutOptions{}));
    // Carol was never stored as a contact, so once the looked-up names are gone only the short ID
    // is left to show.
    EXPECT_EQ(model->displayName(carol), carol.shortHex());
}

TEST_F(GroupsTest, StrangersSortByTheShortIDTheGridShowsNotByTheirDirectoryNames)
{
    // The directory names run the other way round from the IDs the grid shows.
    const UserID first = UserID::fromHex(QStringLiteral("11111111000000000000000000000000"));
    const UserID second = UserID::fromHex(QStringLiteral("22222222000000000000000000000000"));
    fake->directoryNames.insert(first, QStringLiteral("zoe"));
    fake->directoryNames.insert(second, QStringLiteral("amy"));
    model->store().replaceGroupMembers(group, {member(second), member(first)});
    selectGroup();
    // Without this wait the test could pass merely because no directory name had arrived. With
    // both names known, sorting by them would put amy, the second ID, first.
    ASSERT_TRUE(waitUntil([&] { return model->displayName(second) == QStringLiteral("amy"); }));
    ASSERT_TRUE(waitUntil([&] { return !model->isLookingUpMemberNames(); }));

    QList<UserID> sorted;
    for (const AppModel::GroupMemberEntry& entry : model->sortedGroupMembers())
        sorted.append(entry.member.userID);
    EXPECT_EQ(sorted, (QList<UserID>{first, second}));
}

TEST_F(GroupsTest, AChainThatFailsToVerifyShowsTheDangerBanner)
{
    // The second case leaves out name and reason, so the banner must fall back to the group's
    // short ID and to the text for an unknown cause.
    const struct {
        const char* label;
        std::optional<QString> name;
        std::optional<QString> reason;
        QString expected;
    } cases[] = {
        {"named", QStringLiteral("家人"), QStringLiteral("签名无效"),
         QString::fromUtf8("⚠️ 群「家人」的成员记录校验不通过：签名无效。在恢复之前请勿发送敏感内容。")},
        {"unnamed", std::nullopt, std::nullopt,
         QString::fromUtf8("⚠️ 群「") + group.shortHex()
             + QString::fromUtf8("」的成员记录校验不通过：未知原因。在恢复之前请勿发送敏感内容。")},
    };
    model->setSelectedConversation(group);
    for (const auto& c : cases) {
        // The title comes from the view before the sync, the verdict from the one after it.
        fake->groupViews.insert(group, view(group, c.name));
        // Runs during the sync, between the two view reads. The broken view has a different name
        // on purpose: a title taken from the later read would show it and fail the comparison.
        // Each round puts the healthy view back first, since the hook replaced it.
        fake->onGroupSync = [&](const ConversationID& id) {
            SessionEngine::GroupView broken = view(id, QStringLiteral("其他"));
            broken.isHealthy = false;
            broken.brokenReason = c.reason;
            fake->groupViews.insert(id, broken);
        };
        runTask(model->refreshGroupState(group));
        ASSERT_TRUE(model->banner()) << c.label;
        EXPECT_EQ(model->banner()->text, c.expected) << c.label;
        EXPECT_EQ(model->banner()->kind, AppBanner::Kind::danger) << c.label;
        EXPECT_FALSE(model->groupState()->isHealthy) << c.label;
    }
}

TEST_F(GroupsTest, AnOverrideInTheGroupsNameTurnsNothingOfTheChainWarning)
{
    // U+202E makes the text after it run right to left until it is closed. Left open in a group
    // name, it would also reverse the warning that follows.
    const QString name = QChar(0x202E) + QString::fromUtf8("家人");
    fake->groupViews.insert(group, view(group, name));
    fake->onGroupSync = [&](const ConversationID& id) {
        SessionEngine::GroupView broken = view(id, name);
        broken.isHealthy = false;
        fake->groupViews.insert(id, broken);
    };
    model->setSelectedConversation(group);
    runTask(model->refreshGroupState(group));
    ASSERT_TRUE(model->banner());
    const QString text = model->banner()->text;
    ASSERT_TRUE(text.contains(QString::fromUtf8("家人")));
    EXPECT_FALSE(text.contains(QChar(0x202E)));
    // The index is that of the bracket closing the name, so this checks that no direction opened
    // earlier still applies where the warning text begins.
    EXPECT_FALSE(insideDirectionOpenedBefore(text, text.indexOf(QString::fromUtf8("」的成员记录校验不通过"))));
}

TEST_F(GroupsTest, MembershipOperationsRefreshAfterSuccessAndFailure)
{
    model->store().replaceGroupMembers(group, {member(me(), true)});
    selectGroup();
    const UserID peer = UserID::random();
    using Operation = std::function<QCoro::Task<bool>()>;
    // Pairs each operation with the start of the entry the fake logs for it; the group's short ID
    // follows. Adding two users thus logs "add 2" and the ID.
    const struct {
        QString logged;
        Operation run;
    } operations[] = {
        {QStringLiteral("add 2"), [&] { return model->addGroupMembers({peer, UserID::random()}, group); }},
        {QStringLiteral("remove 1"), [&] { return model->removeGroupMember(peer, group); }},
        {QStringLiteral("setAdmin"), [&] { return model->setGroupAdmin(peer, true, group); }},
        {QStringLiteral("unsetAdmin"), [&] { return model->setGroupAdmin(peer, false, group); }},
        {QStringLiteral("rename 新名"), [&] { return model->renameGroup(group, QStringLiteral("新名")); }},
    };
    for (const bool fails : {false, true}) {
        fake->groupError = fails ? std::make_exception_ptr(SessionError::notGroupMember(group)) : nullptr;
        for (const auto& operation : operations) {
            model->setBanner(std::nullopt);
            fake->groupOperations.clear();
            // Counted per operation, since a refresh adds exactly two view reads. A failed
            // operation must refresh as well.
            const int views = fake->groupViewCalls;
            EXPECT_EQ(runTask(operation.run()), !fails) << operation.logged.toStdString();
            // value(0) gives an empty string if nothing was logged, so a missing call fails the
            // comparison instead of reading past the list.
            EXPECT_EQ(fake->groupOperations.value(0), operation.logged + QLatin1Char(' ') + group.shortHex());
            EXPECT_EQ(fake->groupViewCalls, views + 2) << "refreshed";
            if (fails)
                EXPECT_EQ(model->banner()->text, QString::fromUtf8("你已不在此群聊中，无法发送消息。"));
            else
                EXPECT_FALSE(model->banner());
        }
    }
    EXPECT_EQ(model->groupMembers().size(), 1u);
    // Compared with the admins in the shown state, not with the admin flag set on the stored row
    // above.
    EXPECT_TRUE(model->isGroupAdmin() == model->groupState()->state.admins.contains(me()));
}

TEST_F(GroupsTest, LeavingClearsOnlyTheSelectedGroupAndOnlyOnSuccess)
{
    const ConversationID other = ConversationID::random();
    fake->groupViews.insert(other, view(other));
    selectGroup();

    EXPECT_TRUE(runTask(model->leaveGroup(other)));
    EXPECT_EQ(model->selectedConversation(), group);

    // The reason x given here does not appear in the banner, which shows a fixed text for a broken
    // chain.
    fake->groupError = std::make_exception_ptr(SessionError::groupChainBroken(group, QStringLiteral("x")));
    EXPECT_FALSE(runTask(model->leaveGroup(group)));
    EXPECT_EQ(model->selectedConversation(), group);
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("群成员信息校验失败，请稍后重试。"));

    fake->groupError = nullptr;
    EXPECT_TRUE(runTask(model->leaveGroup(group)));
    EXPECT_FALSE(model->selectedConversation());
    EXPECT_FALSE(model->groupState());
    EXPECT_TRUE(model->groupMembers().empty());
}

TEST_F(GroupsTest, CreatingSelectsTheNewGroupAndRefreshesItOnceListed)
{
    // This error fails the group operations but not the view reads, so the group can still be
    // selected. Being no SessionError, it gives the general text after the prefix for a failed
    // creation.
    fake->groupError = std::make_exception_ptr(std::runtime_error("post failed"));
    selectGroup();
    EXPECT_FALSE(runTask(model->createGroup(QString(), {UserID::random()})));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("建群失败：操作未完成，请重试。"));
    EXPECT_EQ(model->selectedConversation(), group);
    EXPECT_EQ(model->groupState()->convID, group);

    fake->groupError = nullptr;
    const ConversationID created = fake->createdGroup;
    fake->groupViews.insert(created, view(created, QStringLiteral("新群")));
    EXPECT_EQ(runTask(model->createGroup(QStringLiteral(" 新群 "), {UserID::random(), UserID::random()})), created);
    // The name is passed on with its blanks: "create", a space, " 新群 ", a space and the member
    // count give two spaces on either side of the name.
    EXPECT_TRUE(fake->groupOperations.contains(QStringLiteral("create  新群  2")));
    EXPECT_EQ(model->selectedConversation(), created);
    // Not listed yet: the selection is not a group and shows no group.
    EXPECT_FALSE(model->selectedConversationIsGroup());
    EXPECT_FALSE(model->groupState());

    // Nothing is selected again here. Listing the conversation is enough for the model to load the
    // view of the group already selected.
    model->store().saveConversation(ConversationRecord::make(created, ConversationKind::group, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return model->groupState() && model->groupState()->convID == created; }));
    EXPECT_TRUE(model->selectedConversationIsGroup());
    EXPECT_EQ(model->groupState()->name, QStringLiteral("新群"));
}

TEST_F(GroupsTest, ARefreshWritesOnlyForTheSelectedGroup)
{
    const ConversationID other = ConversationID::random();
    fake->groupViews.insert(other, view(other, QStringLiteral("别的群")));
    selectGroup();
    // The other group has a view ready under its own ID, so a refresh that ignored the selection
    // would show up in the next check.
    runTask(model->refreshGroupState(other));
    EXPECT_EQ(model->groupState()->convID, group);

    // A view that cannot be built empties the shown group.
    fake->groupViewError = std::make_exception_ptr(std::runtime_error("undecodable"));
    runTask(model->refreshGroupState(group));
    EXPECT_FALSE(model->groupState());
    EXPECT_FALSE(model->banner());

    model->setSelectedConversation(std::nullopt);
    EXPECT_FALSE(model->selectedConversationIsGroup());
    EXPECT_FALSE(model->isGroupAdmin());
}

} // namespace
} // namespace tessarin::test
