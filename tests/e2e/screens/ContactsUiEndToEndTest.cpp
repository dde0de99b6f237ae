// The contact and group screens over two and three real models against the reference server.

#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Contacts/ContactProfilePopover.h"
#include "Tessarin/Contacts/ContactsServices.h"
#include "Tessarin/Contacts/GroupInfoPanel.h"
#include "Tessarin/Contacts/GroupMemberGrid.h"
#include "Tessarin/Contacts/NewConversationSheet.h"
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/ChatSessionEngine.h"
#include "TessarinKit/Messaging/GroupService.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/e2e/model/ModelInstallation.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace tessarin::test {
namespace {

// An installation with what the contact and group checks read of it.
struct ContactsInstallation : ModelInstallation {
    bool hasConversation(const ConversationID& id) const { return conversation(id).has_value(); }
    // Reads this installation's own store, so the result is what the client has taken in so far
    // and can lag behind the server.
    QList<UserID> activeMembers(const ConversationID& group) const
    {
        QList<UserID> users;
        for (const GroupMemberRecord& m : model->store().fetchActiveGroupMembers(group))
            users.append(m.userID);
        return users;
    }
    // Reads the group's chain from the server, as the client does when it looks at the group.
    void catchUp(const ConversationID& group)
    {
        // Casting the pointer gives null for another kind of session, which the assertion reports;
        // a reference cast would throw instead.
        auto* engine = dynamic_cast<ChatSessionEngine*>(&model->session());
        ASSERT_TRUE(engine);
        try {
            // The returned state is dropped. Callers look at activeMembers afterwards, and may
            // call this again on each turn of a wait.
            runTask(engine->session().groups().groupChainState(group));
        } catch (const std::exception&) {
            // A refused read leaves the stored chain as it was.
        }
    }
};

// Gives each test its own server and one shared way to make a group. The installations are locals
// of the test bodies, so they are destroyed before the server that they talk to.
class ContactsUiEndToEndTest : public ::testing::Test {
protected:
    // Listening starts here because the tests ask for the server's base URL in their first lines.
    // EXPECT is used since a fatal assertion cannot stand in a constructor.
    ContactsUiEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }

    // `creator` makes a group with the others from the conversation list's new-group sheet.
    ConversationID createGroupFromTheList(ContactsInstallation& creator, const QList<ContactsInstallation*>& members)
    {
        // The friendships are made before the list and its sheet exist, so the sheet opens with
        // the members already known to the creator.
        for (ContactsInstallation* member : members)
            EXPECT_TRUE(runTask(creator.model->addFriend(member->id().hex())));
        ConversationListView list(creator.model.get(), nullptr, [] {});
        list.showNewGroup();
        auto* sheet = qobject_cast<NewGroupSheet*>(list.presentedSheet());
        // ASSERT cannot be used in a function that returns a value, so the check is followed by a
        // plain return of an empty id.
        EXPECT_TRUE(sheet);
        if (!sheet)
            return {};
        for (ContactsInstallation* member : members)
            sheet->toggle(member->id());
        // Taken before confirm, so that a group which was already selected cannot pass for the new
        // one in the wait below.
        const std::optional<ConversationID> before = creator.model->selectedConversation();
        sheet->confirm();
        // A changed selection alone is not enough: the record must also be in the creator's model
        // and be a group. If the wait runs out, the banner's text is printed as the reason.
        EXPECT_TRUE(waitUntil([&] {
            const auto selected = creator.model->selectedConversation();
            return selected && selected != before && creator.conversation(*selected) &&
                   creator.conversation(*selected)->kind == ConversationKind::group;
        }, 30000)) << creator.model->banner().value_or(AppBanner{}).text.toStdString();
        return creator.model->selectedConversation().value_or(ConversationID{});
    }

    testserver::TestServer server;
};

TEST_F(ContactsUiEndToEndTest, AddingAFriendByIdFromTheSheetOpensTheConversation)
{
    ContactsInstallation ann, bob;
    ann.registerAccount(server.baseUrl(), QStringLiteral("ann"));
    bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
    NewConversationSheet sheet(ann.model.get());
    sheet.show();
    // The id is entered as a careless paste: two spaces in front, upper case, a line break behind.
    // An id "ab12" would arrive as "  AB12\n" and must still find bob.
    sheet.field()->setText(QStringLiteral("  ") + bob.id().hex().toUpper() + QStringLiteral("\n"));
    sheet.submit();
    // The end of the work says nothing about success, so the dialog's result is checked
    // separately.
    ASSERT_TRUE(waitUntil([&] { return !sheet.isWorking(); }, 30000));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // The id of a direct conversation is computed from the two user ids, so the expected value is
    // known without asking ann's model.
    const ConversationID direct = Conversation::directID(ann.id(), bob.id());
    EXPECT_EQ(ann.model->selectedConversation(), direct);
    EXPECT_TRUE(waitUntil([&] { return ann.hasConversation(direct); }));
    EXPECT_TRUE(ann.model->contacts().contains(bob.id()));
}

TEST_F(ContactsUiEndToEndTest, AGroupCreatedFromTheListReachesTheOtherMember)
{
    ContactsInstallation ann, bob;
    ann.registerAccount(server.baseUrl(), QStringLiteral("ann"));
    bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
    const ConversationID group = createGroupFromTheList(ann, {&bob});
    // Bob does nothing to get the group; it has to reach him through his running client.
    ASSERT_TRUE(waitUntil([&] { return bob.hasConversation(group); }, 30000));
    EXPECT_EQ(bob.conversation(group)->kind, ConversationKind::group);
    // Members are awaited apart from the conversation, as its record may be there before they are.
    EXPECT_TRUE(waitUntil([&] { return bob.activeMembers(group).contains(ann.id()); }, 30000));
}

TEST_F(ContactsUiEndToEndTest, AMemberNeverMetIsNamedInTheGroupPictureBeforeSheWrites)
{
    ContactsInstallation ann, bob, carol;
    ann.registerAccount(server.baseUrl(), QStringLiteral("ann"));
    bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
    carol.registerAccount(server.baseUrl(), QStringLiteral("carol"));
    // ann brings carol, whom bob has never met, into a group with bob.
    const ConversationID group = createGroupFromTheList(ann, {&bob, &carol});
    ASSERT_TRUE(waitUntil([&] { return bob.hasConversation(group); }, 30000));
    // Membership comes first: the name check below is only meaningful once bob's store lists
    // carol.
    ASSERT_TRUE(waitUntil([&] { return bob.activeMembers(group).contains(carol.id()); }, 30000));
    // The starting point: with no name known, the short form of her id is shown. This has to be
    // checked before the list is drawn, because drawing is what brings the name.
    EXPECT_EQ(bob.model->displayName(carol.id()), carol.id().shortHex());

    // bob's list draws the group; the picture's members bring carol's name from the directory.
    ConversationListView list(bob.model.get(), nullptr, [] {});
    // The list needs a size and a paint to draw its rows; grab renders the widget at once instead
    // of leaving it to a later paint event.
    list.resize(320, 400);
    list.show();
    list.grab();
    EXPECT_TRUE(waitUntil([&] { return bob.model->displayName(carol.id()) == QStringLiteral("carol"); }, 30000));
    // Naming her trusts nothing: she is not one of bob's contacts.
    EXPECT_FALSE(bob.model->contacts().contains(carol.id()));
    // The store is asked as well as the model, so a contact written to disk but not yet loaded
    // would also be noticed.
    EXPECT_FALSE(bob.model->store().fetchContact(carol.id()).has_value());
}

TEST_F(ContactsUiEndToEndTest, GroupPanelRenameAddRemoveAndLeaveArrive)
{
    ContactsInstallation ann, bob, carol;
    ann.registerAccount(server.baseUrl(), QStringLiteral("ann"));
    bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
    carol.registerAccount(server.baseUrl(), QStringLiteral("carol"));
    const ConversationID group = createGroupFromTheList(ann, {&bob});
    ASSERT_TRUE(waitUntil([&] { return bob.hasConversation(group); }, 30000));
    // Carol becomes ann's friend but stays outside the group until the add tile is clicked.
    ASSERT_TRUE(runTask(ann.model->addFriend(carol.id().hex())));
    ann.model->setSelectedConversation(group);

    // The panel of ann, the creator and an administrator, wired to the group operations.
    ContactsServices services = ContactsServices::forModel(ann.model.get());
    // Number of group operations still running. The panels' callbacks return nothing, so this is
    // how the test knows that an operation has ended.
    int pending = 0;
    // A QCoro task starts running when it is called, so the count is already 1 when the callback
    // returns and a wait for 0 cannot pass too early. The captured reference lives in the lambda
    // object, not in the coroutine, so `track` must outlive every task it started. The bool result
    // is dropped; the checks after each wait show the outcome.
    auto track = [&pending](QCoro::Task<bool> task) -> QCoro::Task<void> {
        ++pending;
        co_await std::move(task);
        --pending;
    };
    // Builds a snapshot from the user's own store. The panel does not follow later changes through
    // it, so it has to be built again and handed over with setInputs.
    auto inputsOf = [&](ContactsInstallation& user) {
        GroupInfoPanel::Inputs in;
        // A missing conversation and a conversation without a title both give an empty string.
        in.title = user.conversation(group) ? user.conversation(group)->title.value_or(QString()) : QString();
        for (const GroupMemberRecord& m : user.model->store().fetchActiveGroupMembers(group))
            in.members.push_back({std::nullopt, m});
        in.myUserID = user.id();
        in.creatorUserID = ann.id();
        // Compares addresses: true for the `ann` object itself and false for any other
        // installation passed in.
        in.isAdmin = &user == &ann;
        in.chainIsHealthy = true;
        return in;
    };
    GroupInfoPanel::Callbacks callbacks;
    // The callbacks hold the services, the group and the counter by reference; all of these are
    // declared before the panel and so outlive it.
    callbacks.onRename = [&](const QString& name) { track(services.renameGroup(group, name)); };
    // Stands in for a picker: the add tile brings in carol directly.
    callbacks.onAddMembers = [&] { track(services.addGroupMembers({carol.id()}, group)); };
    callbacks.onRemove = [&](const UserID& user) { track(services.removeGroupMember(user, group)); };
    GroupInfoPanel panel(nullptr, inputsOf(ann), callbacks, false);

    panel.startEditingTitle();
    // The spaces and the line break around the name must be gone by the time bob sees the title.
    panel.titleEditor()->setText(QStringLiteral("  周末爬山 \n"));
    panel.commitTitle();
    ASSERT_TRUE(waitUntil([&] { return pending == 0; }, 30000));
    EXPECT_TRUE(waitUntil([&] {
        return bob.conversation(group) && bob.conversation(group)->title == QStringLiteral("周末爬山");
    }, 30000));

    // The add tile is expected second from the end. With four tiles the index is 4 - 2 = 2, and
    // the assertion confirms the kind of tile before it is used.
    const int addTile = int(panel.grid()->items().size()) - 2;
    ASSERT_EQ(panel.grid()->items()[size_t(addTile)].tile, GroupMemberGrid::Tile::add);
    // Emitting the grid's signal takes the path of a click without depending on where the tile is
    // laid out.
    emit panel.grid()->tileClicked(addTile);
    ASSERT_TRUE(waitUntil([&] { return pending == 0; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return bob.activeMembers(group).contains(carol.id()); }, 30000));

    // The panel still holds the members from before carol joined. Ann's stored chain is brought up
    // to date first and the snapshot rebuilt from it, or canRemove would be asked about someone
    // the panel does not know.
    ann.catchUp(group);
    panel.setInputs(inputsOf(ann));
    ASSERT_TRUE(panel.canRemove(carol.id())) << ann.activeMembers(group).size();
    panel.setRemovingMembers(true);
    panel.chooseMember(carol.id());
    panel.confirmRemove();
    ASSERT_TRUE(waitUntil([&] { return pending == 0; }, 30000));
    // A count of 0 only means that the removal has finished. A failure would have left its reason
    // in the banner.
    EXPECT_FALSE(ann.model->banner().has_value()) << ann.model->banner().value_or(AppBanner{}).text.toStdString();
    // A removal sends no message: bob sees it when his client next reads the group's chain.
    EXPECT_TRUE(waitUntil([&] {
        bob.catchUp(group);
        return !bob.activeMembers(group).contains(carol.id());
    }, 10000));

    // Bob leaves from his own panel.
    ContactsServices bobServices = ContactsServices::forModel(bob.model.get());
    GroupInfoPanel::Callbacks bobCallbacks;
    // Shares the counter with ann's panel, which is possible because her operations have all ended
    // by now.
    bobCallbacks.onLeave = [&] { track(bobServices.leaveGroup(group)); };
    // From bob's inputs the panel sees an ordinary member: isAdmin is false and the creator is
    // ann.
    GroupInfoPanel bobPanel(nullptr, inputsOf(bob), bobCallbacks, false);
    bobPanel.show();
    bobPanel.requestLeave();
    bobPanel.confirmLeave();
    ASSERT_TRUE(waitUntil([&] { return pending == 0; }, 30000));
    EXPECT_FALSE(bob.model->banner().has_value()) << bob.model->banner().value_or(AppBanner{}).text.toStdString();
    // Ann's client is made to read the chain on every turn, so the wait does not depend on a
    // message telling her that bob has left.
    EXPECT_TRUE(waitUntil([&] {
        ann.catchUp(group);
        return !ann.activeMembers(group).contains(bob.id());
    }, 30000));
}

TEST_F(ContactsUiEndToEndTest, RemarkTagsAndStarSavedInThePopoverAppearOnTheSecondDevice)
{
    ModelInstallation desktop, laptop, bob;
    desktop.registerAccount(server.baseUrl(), QStringLiteral("ann"));
    bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
    // Linked before bob is added, so both devices belong to the same account from here on.
    laptop.addAsSecondDevice(desktop, server.baseUrl());
    ASSERT_TRUE(runTask(desktop.model->addFriend(bob.id().hex())));
    ASSERT_TRUE(runTask(laptop.model->addFriend(bob.id().hex())));

    // The stored contact is dereferenced directly, which relies on addFriend having succeeded on
    // the desktop.
    ContactProfilePopover card(desktop.model.get(), nullptr, *desktop.model->store().fetchContact(bob.id()), [] {});
    // The preferences load after the card is built; the star is toggled only once they are in.
    ASSERT_TRUE(waitUntil([&] { return card.preferences().has_value(); }));
    card.toggleStar();
    // The star's save ends before editing begins, so the two saves do not overlap.
    ASSERT_TRUE(waitUntil([&] { return !card.isSavingStar(); }, 30000));
    card.beginEditing();
    card.noteField()->setText(QString::fromUtf8("老同学"));
    // The separator is the full-width comma of Chinese input. The text has to be split into two
    // tags, 工作 and 朋友, as the check on the laptop expects.
    card.tagsField()->setText(QString::fromUtf8("工作，朋友"));
    card.saveNoteAndTags();
    ASSERT_TRUE(waitUntil([&] { return !card.isSavingNote(); }, 30000));
    EXPECT_FALSE(card.errorMessage()) << card.errorMessage().value_or(QString()).toStdString();
    EXPECT_TRUE(waitUntil([&] { return card.preferences() && card.preferences()->starred; }));

    ChatStore& laptopStore = laptop.model->store();
    // Note, star and tags are tested together on each turn, so the wait passes only when all three
    // are in the laptop's store at the same moment, whatever order they came in.
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<ContactRecord> contact = laptopStore.fetchContact(bob.id());
        const ContactPreferences preferences = laptopStore.contactPreferences(bob.id());
        return contact && contact->note == QString::fromUtf8("老同学") && preferences.starred &&
               preferences.tags == QStringList{QString::fromUtf8("工作"), QString::fromUtf8("朋友")};
    }, 30000)) << laptopStore.contactPreferences(bob.id()).tags.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace tessarin::test
