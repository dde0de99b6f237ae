/*
 * Drives a real ChatInfoSidebar against a fixture model and checks what its cells, switches and
 * group section show, and which operations they start. Clicks go from the sidebar into the
 * fixture's fake services, which log the call, stop at a shared gate and, once a test wakes it,
 * write to the store. The new flag then comes back through the model's conversation list, which
 * the sidebar follows. Tests therefore look at the pending state between click and wake, then wait
 * for the settled one. Two tests swap in the model's own services to reach the real contact card
 * and group operations.
 */
#include "Tessarin/Chat/Sidebar/ChatInfoSidebar.h"
#include "Tessarin/Contacts/ContactProfilePopover.h"
#include "Tessarin/Contacts/GroupInfoPanel.h"
#include "Tessarin/Design/SidebarSwitch.h"
#include "TessarinCore/Connection/Wakeup.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/model/ModelFixture.h"
#include "tests/support/InkStrength.h"
#include "tests/support/ShownText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tessarin::test {
namespace {

// A model with a direct chat with bob, a direct chat with a stranger and a group; flag changes
// go through a fake that waits for the test to let it finish.
class ChatInfoSidebarTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        bob = UserID::random();
        model->store().pinContactIdentity(bob, QStringLiteral("bob"), QByteArray(32, 'a'), QByteArray(32, 'b'),
                                          std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc());
        direct = ConversationID::random();
        stranger = ConversationID::random();
        group = ConversationID::random();
        model->store().saveConversation(ConversationRecord::make(direct, ConversationKind::direct, bob));
        model->store().saveConversation(ConversationRecord::make(stranger, ConversationKind::direct, UserID::random()));
        model->store().saveConversation(ConversationRecord::make(group, ConversationKind::group, std::nullopt));
        // Saved records reach the model's list asynchronously, and the sidebar treats an unlisted
        // conversation as disabled, so tests must not start before all three are there. The bound
        // is a minimum because the list may hold other chats.
        ASSERT_TRUE(waitUntil([&] { return model->conversations().size() >= 3; }));
        runTask(model->reloadContacts());
    }
    void TearDown() override
    {
        // Coroutines still parked at the gate hold this fixture, so they are released while its
        // members and the model exist. The sidebar goes next because it was given a raw pointer to
        // the model, which the base class tears down last.
        gate.wakeAll();
        sidebar.reset();
        ModelFixture::TearDown();
    }

    // Replaces any earlier sidebar, so pointers to its buttons must be fetched again after each
    // call. The fixed size also keeps ink measurements comparable between sidebars.
    void makeSidebar(ConversationID id)
    {
        sidebar = std::make_unique<ChatInfoSidebar>(model.get(), nullptr, id, [this] { ++finds; }, [this] { ++adds; },
                                                    [this] { ++clears; });
        // Only these three operations are faked. Both flag setters share change(), and the last
        // argument tells it which flag is meant.
        ChatInfoSidebarServices services;
        services.setConversationMuted = [this](ConversationID conversation, bool muted) {
            return change(conversation, muted, true);
        };
        services.setConversationPinned = [this](ConversationID conversation, bool pinned) {
            return change(conversation, pinned, false);
        };
        services.refreshGroupState = [this](ConversationID conversation) { return reload(conversation); };
        sidebar->setServices(services);
        sidebar->resize(250, 600);
        sidebar->show();
    }
    // Stands in for both flag operations. The task runs eagerly up to the gate, so the call is
    // already logged when click() returns, while the store stays untouched until the gate is
    // woken.
    QCoro::Task<void> change(ConversationID conversation, bool value, bool muted)
    {
        calls.append({conversation, value});
        co_await gate.wait();
        // Read after the gate, so a test may still decide the outcome when the click has already
        // happened. Failure here means returning normally with the flag unchanged, not throwing.
        if (failing)
            co_return;
        if (muted)
            model->store().setConversationMuted(conversation, value);
        else
            model->store().setConversationPinned(conversation, value);
        // Like the model's own operation, return once its list holds the stored flag.
        Wakeup listed;
        const auto link = QObject::connect(model.get(), &AppModel::conversationsChanged, &listed,
                                           [&listed] { listed.wakeAll(); });
        // The signal also fires for unrelated list changes, so the flag is checked again after
        // each wake. Checking before the first wait covers a list that is already up to date,
        // where no further signal need come.
        while (stored(conversation, muted) != value)
            co_await listed.wait();
        QObject::disconnect(link);
    }
    // Loads nothing, so a group without state is still without it when this finishes; it only logs
    // the request and holds it pending.
    QCoro::Task<void> reload(ConversationID conversation)
    {
        reloads.append(conversation);
        co_await gate.wait();
    }
    // Reads the flag from the model's list, not from the store, so it lags behind a write until
    // the list refreshes. An unlisted conversation reads as false.
    bool stored(ConversationID id, bool muted) const
    {
        for (const ConversationRecord& record : model->conversations())
            if (record.convID == id)
                return muted ? record.muted : record.pinned;
        return false;
    }
    // The chat with oneself, opened.
    std::optional<ConversationID> ownChat()
    {
        // Opening the chat does not yet mean it is listed, hence the wait. If it never appears the
        // result is empty, which callers must assert on.
        runTask(model->openOwnChat());
        std::optional<ConversationID> self;
        waitUntil([&] {
            for (const ConversationRecord& record : model->conversations())
                if (model->isSelfConversation(record.convID))
                    self = record.convID;
            return self.has_value();
        });
        return self;
    }
    // Searches the current sidebar by object name and gives null when there is no such button.
    QPushButton* button(const char* name) const { return sidebar->findChild<QPushButton*>(QString::fromLatin1(name)); }

    UserID bob;
    ConversationID direct, stranger, group;
    std::unique_ptr<ChatInfoSidebar> sidebar;
    // Shared by change() and reload(): one wakeAll() lets every operation waiting at that moment
    // continue.
    Wakeup gate;
    bool failing = false;
    // Conversation and requested value of each flag change, in click order, including those that
    // later fail. Which flag was meant is not recorded.
    QList<std::pair<ConversationID, bool>> calls;
    QList<ConversationID> reloads;
    int finds = 0, adds = 0, clears = 0;
};

TEST_F(ChatInfoSidebarTest, CellsFollowTheKindOfConversation)
{
    struct Case {
        std::function<ConversationID()> id;
        QString name;
        bool peerClickable;
        bool addEnabled;
    };
    const std::optional<ConversationID> self = ownChat();
    ASSERT_TRUE(self);
    // The stranger's peer was never pinned as a contact, so its cell shows the model's title and
    // cannot be clicked, yet adding people is still possible. The chat with oneself allows
    // neither.
    const Case cases[] = {
        {[&] { return direct; }, QStringLiteral("bob"), true, true},
        {[&] { return stranger; }, model->conversationTitle(stranger), false, true},
        {[&] { return *self; }, QStringLiteral("文件传输助手"), false, false},
    };
    for (const Case& c : cases) {
        makeSidebar(c.id());
        QPushButton* peer = button("peerCell");
        ASSERT_NE(peer, nullptr);
        EXPECT_EQ(textAsShown(peer->toolTip()), c.name);
        EXPECT_EQ(peer->isEnabled(), c.peerClickable) << c.name.toStdString();
        EXPECT_EQ(button("addCell")->isEnabled(), c.addEnabled) << c.name.toStdString();
    }
    makeSidebar(direct);
    button("peerCell")->click();
    EXPECT_NE(sidebar->findChild<QWidget*>(QStringLiteral("contactPopover")), nullptr);
    // The model's own services show the real contact card.
    sidebar->setServices(ChatInfoSidebarServices::forModel(model.get(), nullptr));
    // Both popovers are looked up by the same object name, so the first must be gone before the
    // second click, or the lookup could return the old one and the cast would fail.
    sidebar->findChild<QWidget*>(QStringLiteral("contactPopover"))->close();
    QCoreApplication::processEvents();
    button("peerCell")->click();
    auto* card = qobject_cast<ContactProfilePopover*>(sidebar->findChild<QWidget*>(QStringLiteral("contactPopover")));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->displayName(), QStringLiteral("bob"));
    button("addCell")->click();
    button("findRow")->click();
    button("clearHistory")->click();
    // No earlier click in this test touched these controls, so exactly one call each proves that
    // every button runs its own callback and only once.
    EXPECT_EQ(std::tuple(adds, finds, clears), std::tuple(1, 1, 1));
}

// A control that cannot be pressed must not look like the one that can: the add cell in the chat
// with oneself, and every control while the conversation is not listed, is dimmed; a control that
// becomes pressable is drawn in full.
TEST_F(ChatInfoSidebarTest, ControlsThatCannotBePressedAreDimmed)
{
    const std::optional<ConversationID> self = ownChat();
    ASSERT_TRUE(self);
    const ConversationID unlisted = ConversationID::random();
    const struct {
        const char* control;
        ConversationID dimmedIn;
    } cases[] = {{"addCell", *self}, {"addCell", unlisted}, {"findRow", unlisted}, {"clearHistory", unlisted}};
    // Measures whichever sidebar is current at the time of the call, so each reading must be taken
    // before makeSidebar() replaces it.
    const auto ink = [this](const char* control) {
        return strongestInkOf(sidebar->grab().toImage(), sidebar.get(), button(control));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        makeSidebar(direct);
        ASSERT_TRUE(button(c.control)->isEnabled());
        const double enabled = ink(c.control);
        makeSidebar(c.dimmedIn);
        ASSERT_FALSE(button(c.control)->isEnabled());
        const double disabled = ink(c.control);
        // The limit is relative to the same control when enabled: a reading of 100 there requires
        // less than 60 here.
        EXPECT_LT(disabled, enabled * 0.6) << disabled << " " << enabled;
    }
    // Once a conversation is listed, its controls can be pressed and are drawn in full.
    makeSidebar(group);
    const double full = ink("clearHistory");
    const ConversationID later = ConversationID::random();
    makeSidebar(later);
    ASSERT_FALSE(button("clearHistory")->isEnabled());
    EXPECT_LT(ink("clearHistory"), full * 0.6);
    // The sidebar already shows this id and is not rebuilt; the new record alone must enable and
    // redraw its controls.
    model->store().saveConversation(ConversationRecord::make(later, ConversationKind::group, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return button("clearHistory")->isEnabled(); }));
    EXPECT_NEAR(ink("clearHistory"), full, 1);
}

TEST_F(ChatInfoSidebarTest, AGroupWithoutItsStateShowsThePlaceholderAndReloadsOnce)
{
    makeSidebar(group);
    EXPECT_NE(sidebar->findChild<QLabel*>(), nullptr);
    QPushButton* reload = button("groupReload");
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->text(), QStringLiteral("重新加载"));
    reload->click();
    // Looked up again, since the section may have been rebuilt by the click and the old pointer
    // could dangle.
    reload = button("groupReload");
    EXPECT_EQ(reload->text(), QStringLiteral("正在加载…"));
    EXPECT_FALSE(reload->isEnabled());
    sidebar->setConversationID(direct); // loading stays, whichever conversation is shown
    sidebar->setConversationID(group);
    EXPECT_TRUE(sidebar->loadingGroup());
    gate.wakeAll();
    ASSERT_TRUE(waitUntil([&] { return !sidebar->loadingGroup(); }));
    // One entry proves that neither the disabled button nor switching away and back started a
    // second request.
    EXPECT_EQ(reloads, QList<ConversationID>{group});
    EXPECT_TRUE(button("groupReload")->isEnabled());
}

// The model's group view of this very group feeds the panel; another group's view, or none,
// leaves the placeholder. The panel's operations reach the session through the model.
TEST_F(ChatInfoSidebarTest, TheGroupSectionFollowsTheModelsGroupState)
{
    const UserID me = model->identity()->userID;
    GroupMemberRecord mine;
    mine.convID = group;
    mine.userID = me;
    mine.isAdmin = true;
    GroupMemberRecord bobs = mine;
    bobs.userID = bob;
    bobs.isAdmin = false;
    // Bob is passed first, so the later check for the creator in front cannot be met by merely
    // keeping this order.
    model->store().replaceGroupMembers(group, {bobs, mine});
    SessionEngine::GroupView view(group);
    view.name = QStringLiteral("家人");
    view.state.members = {me, bob};
    view.state.creator = me;
    view.state.admins = {me};
    // Registered with the fake session before the group is selected or refreshed, because those
    // steps are what make the model ask for it.
    fake->groupViews.insert(group, view);

    makeSidebar(group);
    // Replaces the gated fakes, so that the panel's rename travels through the model to the fake
    // session, where it is logged.
    sidebar->setServices(ChatInfoSidebarServices::forModel(model.get(), nullptr));
    EXPECT_EQ(sidebar->findChild<GroupInfoPanel*>(), nullptr) << "no group view yet";
    EXPECT_NE(button("groupReload"), nullptr);

    model->setSelectedConversation(group);
    ASSERT_TRUE(waitUntil([&] { return sidebar->findChild<GroupInfoPanel*>() != nullptr; }));
    runTask(model->refreshGroupState(group));
    auto* panel = sidebar->findChild<GroupInfoPanel*>();
    ASSERT_NE(panel, nullptr);
    // The panel can exist before its member list is filled, so its inputs are read only once both
    // members have arrived.
    ASSERT_TRUE(waitUntil([&] { return panel->inputs().members.size() == 2; }));
    const GroupInfoPanel::Inputs& inputs = panel->inputs();
    EXPECT_EQ(inputs.title, model->conversationTitle(group));
    EXPECT_EQ(inputs.members.front().member.userID, me) << "the creator first";
    EXPECT_EQ(inputs.epoch, 0) << "no epoch yet";
    EXPECT_TRUE(inputs.isAdmin);
    EXPECT_EQ(inputs.myUserID, me);
    EXPECT_EQ(inputs.creatorUserID, std::optional(me));
    EXPECT_TRUE(inputs.chainIsHealthy);

    panel->startEditingTitle();
    panel->titleEditor()->setText(QStringLiteral("新名字"));
    panel->commitTitle();
    ASSERT_TRUE(waitUntil([&] { return fake->groupOperations.contains(QStringLiteral("rename 新名字 ") + group.shortHex()); }));

    // Another group's view: the placeholder again.
    const ConversationID other = ConversationID::random();
    model->store().saveConversation(ConversationRecord::make(other, ConversationKind::group, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return model->conversations().size() >= 4; }));
    // The sidebar itself keeps showing the first group; only the model's selection moves. The
    // panel must still go, since the model's state now describes a different group.
    model->setSelectedConversation(other);
    ASSERT_TRUE(waitUntil([&] { return model->groupState() && model->groupState()->convID == other; }));
    ASSERT_TRUE(waitUntil([&] { return sidebar->findChild<GroupInfoPanel*>() == nullptr; }));
    EXPECT_NE(button("groupReload"), nullptr);
}

TEST_F(ChatInfoSidebarTest, ASwitchFollowsTheClickThenTheStoredFlag)
{
    // One pass succeeds and one fails, both starting from a stored false, so the click asks for
    // true each time. Success leaves true stored and shown; failure leaves false, and the switch
    // returns to it.
    for (bool fails : {false, true}) {
        failing = fails;
        calls.clear();
        // The successful pass leaves the chat muted. Without this reset, the second click would
        // ask for false and the expectations below would not hold.
        model->store().setConversationMuted(direct, false);
        ASSERT_TRUE(waitUntil([&] { return !stored(direct, true); }));
        makeSidebar(direct);
        sidebar->mutedSwitch()->click();
        EXPECT_TRUE(sidebar->displayedMuted());
        EXPECT_FALSE(sidebar->mutedSwitch()->isEnabled());
        EXPECT_TRUE(sidebar->pinnedSwitch()->isEnabled()) << "the switches are independent";
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls.first(), std::pair(direct, true)) << "the chosen value is stored, not an inverse";
        gate.wakeAll();
        // On success change() returns only after the list holds the new flag, so the end of saving
        // and the new value can be checked together.
        ASSERT_TRUE(waitUntil([&] { return !sidebar->savingMuted(); }));
        EXPECT_TRUE(sidebar->mutedSwitch()->isEnabled());
        EXPECT_EQ(sidebar->displayedMuted(), !fails) << "a failed change flips the switch back";
        EXPECT_EQ(sidebar->mutedSwitch()->isChecked(), !fails);
    }
}

TEST_F(ChatInfoSidebarTest, AStoredChangeMovesTheSwitchWithoutAnOperation)
{
    makeSidebar(direct);
    model->store().setConversationPinned(direct, true);
    ASSERT_TRUE(waitUntil([&] { return sidebar->displayedPinned(); }));
    // Following the store must not count as a click: had the switch called the service when it
    // moved, the log would have an entry.
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ChatInfoSidebarTest, ALateCompletionForAnotherConversationChangesNothing)
{
    // The two chats need different flags: the stranger is pinned and the direct chat is not, so a
    // result applied to the wrong one becomes visible.
    model->store().setConversationPinned(stranger, true);
    ASSERT_TRUE(waitUntil([&] { return stored(stranger, false); }));
    makeSidebar(direct);
    sidebar->pinnedSwitch()->click();
    EXPECT_TRUE(sidebar->savingPinned());
    sidebar->setConversationID(stranger);
    EXPECT_FALSE(sidebar->savingPinned());
    EXPECT_TRUE(sidebar->pinnedSwitch()->isEnabled());
    EXPECT_TRUE(sidebar->displayedPinned()) << "the new conversation's own flag";
    // Makes the pending change for the direct chat fail. If its rollback reached the switch now
    // shown, it would turn from true to false.
    failing = true;
    gate.wakeAll();
    // Nothing is expected to change, so there is no condition to wait for; several event rounds
    // give the late completion its chance to do harm.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(sidebar->displayedPinned());
    EXPECT_TRUE(sidebar->pinnedSwitch()->isEnabled());
    // A second click after the switch reaches the new conversation with the chosen value.
    sidebar->pinnedSwitch()->click();
    // The log holds direct with true, then stranger with false: the second click inverts the
    // stranger's own pinned flag, not the value chosen for the direct chat.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.last(), std::pair(stranger, false));
}

TEST_F(ChatInfoSidebarTest, WithoutARecordEverythingIsDisabledAndOff)
{
    // A fresh random id is never saved, so the sidebar finds no record from which to take flags or
    // enable controls.
    makeSidebar(ConversationID::random());
    EXPECT_FALSE(button("findRow")->isEnabled());
    EXPECT_FALSE(button("clearHistory")->isEnabled());
    EXPECT_FALSE(button("addCell")->isEnabled());
    EXPECT_FALSE(sidebar->mutedSwitch()->isEnabled());
    EXPECT_FALSE(sidebar->pinnedSwitch()->isChecked());
}

} // namespace
} // namespace tessarin::test
