// The page over the model's own feature operations, as the chats section builds it.

#include "tests/chat/conversation/ConversationFixture.h"

#include "Tessarin/Chat/Conversation/ChatHeaderBar.h"
#include "Tessarin/Chat/Conversation/ChatHeaderButton.h"
#include "Tessarin/Chat/Conversation/ChatSelectionActions.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/Selection/MacMessageSelection.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Model/EndedCallDismissal.h"
#include "tests/calls/CoordinatorFixture.h"

#include <QLabel>
#include <QTest>

namespace tessarin::test {
namespace {

namespace E = SessionEvents;

// Puts a real ChatView and ConversationServices over the fixture's model, with the engine replaced
// by `fake`. A test prepares records, calls open() to select a conversation, then makePage(), and
// afterwards checks either what the page shows or what reached the fake.
class ModelServicesTest : public ConversationFixture {
protected:
    void SetUp() override
    {
        ConversationFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the next lines would go on with a fixture that is not ready.
        if (HasFatalFailure())
            return;
        fake->events()->yield(E::ConnectionState{ChatConnectionState::connected()});
        // The event is taken up asynchronously; tests start only once the model itself says it is
        // connected.
        ASSERT_TRUE(waitUntil([&] { return model->connection() == ChatConnectionState::connected(); }));
    }
    void TearDown() override
    {
        // The reverse of makePage(): the page holds a pointer to the services, and both hold one
        // to the model, so they go in this order and before the base tears down.
        page.reset();
        modelServices.reset();
        ConversationFixture::TearDown();
    }
    // Needs a selected conversation, because the optional is dereferenced unchecked: call open()
    // first. The page is really shown and the events processed, since tests ask isVisible() and
    // click on its buttons.
    void makePage()
    {
        modelServices = std::make_unique<ConversationServices>(model.get(), nullptr, nullptr);
        page = std::make_unique<ChatView>(model.get(), modelServices.get(), *model->selectedConversation(),
                                          ChatView::Environment{});
        page->resize(800, 600);
        page->show();
        QCoreApplication::processEvents();
    }
    QString title() const { return page->header()->titleLabel()->text(); }
    // The active flags of the notices in the order they were sent, so {true, false} means typing
    // began and then ended.
    QList<bool> typingNotices() const
    {
        QList<bool> sent;
        for (const auto& notice : fake->typingSent)
            sent.append(notice.active);
        return sent;
    }

    std::unique_ptr<ConversationServices> modelServices;
    std::unique_ptr<ChatView> page;
};

TEST_F(ModelServicesTest, TypingGoesOutFromTheComposerAndTheHeaderShowsThePeersTyping)
{
    // Bob has just written, so typing in the open conversation is announced to him.
    MessageRecord fromBob = message(0, QStringLiteral("hi"));
    fromBob.sentAt = clock->nowMillis();
    model->noteIncomingMessage(fromBob);
    open();
    makePage();
    EXPECT_EQ(model->visibleConversation(), conversation);
    // Two keys are pressed but the list below holds a single true: the second key does not
    // announce typing again.
    QTest::keyClicks(page->composer()->editor(), QStringLiteral("he"));
    ASSERT_TRUE(waitUntil([&] { return !fake->typingSent.empty(); }));
    EXPECT_EQ(fake->typingSent.front().peer, bob);
    EXPECT_EQ(typingNotices(), QList<bool>{true});
    // Leaving the page ends it.
    page->hide();
    ASSERT_TRUE(waitUntil([&] { return typingNotices().size() == 2; }));
    EXPECT_EQ(typingNotices(), (QList<bool>{true, false}));
    EXPECT_FALSE(model->visibleConversation());

    page->show();
    // The stop must name the same device as the start, so one id is made and used for both events.
    const DeviceID device = DeviceID::random();
    model->handleTypingEvent(bob, device, conversation, true);
    EXPECT_EQ(title(), QStringLiteral("对方正在输入…"));
    model->handleTypingEvent(bob, device, conversation, false);
    EXPECT_EQ(title(), QStringLiteral("bob"));
}

TEST_F(ModelServicesTest, AGroupWhoseMemberRecordFailsItsCheckIsFlaggedInTheHeader)
{
    const ConversationID group = ConversationID::random();
    SessionEngine::GroupView broken(group);
    broken.isHealthy = false;
    broken.brokenReason = QStringLiteral("chain");
    // The broken view is in the fake before the conversation is saved and opened, so the first
    // state the model reads for this group is already the unhealthy one.
    fake->groupViews.insert(group, broken);
    model->store().saveConversation(ConversationRecord::make(group, ConversationKind::group, std::nullopt));
    // The fixture's own conversation and the new group make two.
    ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 2; }));
    open(group);
    ASSERT_TRUE(waitUntil([&] { return model->groupState().has_value(); }));
    makePage();
    EXPECT_TRUE(page->header()->statusLabel()->isVisible());
    EXPECT_EQ(page->header()->statusLabel()->text(), QStringLiteral("⚠️ 群成员记录校验不通过"));
}

// Runs both bulk actions on the same two stored messages. Saving ends selection mode by itself, so
// the mode has to be switched on again before the deletion.
TEST_F(ModelServicesTest, SelectedMessagesAreSavedAsFavoritesAndDeletedByTheModel)
{
    const MessageRecord first = message(0, QStringLiteral("one"));
    const MessageRecord second = message(10, QStringLiteral("two"));
    store(first);
    store(second);
    open();
    waitForWindow(2);
    makePage();
    page->selection()->setActive(true);
    page->selection()->setSelected({first.msgID, second.msgID});
    page->selectionActions()->favoriteSelection();
    // The saved records and the banner arrive separately, so each gets its own wait before its
    // contents are read.
    ASSERT_TRUE(waitUntil([&] { return fake->savedFavorites.size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return model->banner().has_value(); }));
    EXPECT_EQ(model->banner()->text, QStringLiteral("已收藏"));
    EXPECT_EQ(fake->savedFavorites.front().record.sourceMsgID, first.msgID);
    EXPECT_FALSE(page->selection()->isActive());

    page->selection()->setActive(true);
    page->selection()->setSelected({first.msgID});
    page->selectionActions()->deleteSelectedMessages();
    ASSERT_TRUE(waitUntil([&] { return model->messages().size() == 1; }));
    EXPECT_EQ(model->messages().front().msgID, second.msgID);
}

// The page over a model whose call coordinator runs on the calls suite's fakes.
class ModelCallButtonTest : public ModelServicesTest {
protected:
    // Done in the constructor because googletest runs it before SetUp(), so both hooks are set
    // when the base fixture starts its work. `calls` is a member and already built when this body
    // runs.
    ModelCallButtonTest()
    {
        callDependencies = [this](std::shared_ptr<CallSignalChannel>) { return calls.dependencies(); };
        callChannel = calls.session;
    }
    // Counts the sent signals whose text contains "invite", so other call signals do not disturb
    // the number.
    qsizetype invites() const { return calls.session->sent.filter(QStringLiteral("invite")).size(); }

    CallHarness calls{false};
};

TEST_F(ModelCallButtonTest, TheHeadersCallButtonCallsThePeerAndWaitsWhileACallIsCurrent)
{
    open();
    makePage();
    ChatHeaderButton* button = page->header()->callButton();
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(button->isEnabled());

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model->isCallInProgress(); }));
    EXPECT_EQ(model->calls().current()->peer, bob);
    EXPECT_EQ(model->calls().current()->direction, CallDirection::outgoing);
    EXPECT_EQ(invites(), 1);
    EXPECT_FALSE(button->isEnabled());
    // A click on a disabled button emits nothing, so the signal is raised by hand to reach the
    // check behind it. The invite count staying at 1 shows that this check refused the second
    // call.
    Q_EMIT page->header()->callRequested(); // a request that gets past the disabled button starts nothing
    settle();
    EXPECT_EQ(invites(), 1);

    // Once the ended call has been cleared the button calls again.
    runTask(model->calls().hangUp());
    // An ended call stays current for a while, and the button stays disabled with it. The fake
    // clock is moved by exactly the dismissal time for a cancelled call, so the test does not have
    // to sleep.
    EXPECT_FALSE(button->isEnabled());
    calls.clock->advance(EndedCallDismissal::waitMs(CallEndReason::cancelled));
    EXPECT_FALSE(model->isCallInProgress());
    EXPECT_TRUE(button->isEnabled());
}

} // namespace
} // namespace tessarin::test
