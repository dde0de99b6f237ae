/*
 * Drives a CallWindowHook with calls from a CallHarness and checks that the call window opens,
 * changes and goes away in step with the coordinator's current call. A test brings a call to some
 * phase, reads the window back through the hook, then closes it by hand or ends the call from
 * either side. Time is the harness's clock, moved by the test, so the delays before an ended call
 * is cleared are checked to the millisecond. The hook is built on the harness's coordinator and
 * clock, so it has to be reset before the harness is replaced.
 */
#include "tests/calls/screens/CallScreenFixture.h"

#include "Tessarin/CallWindow/CallScreen.h"
#include "Tessarin/CallWindow/CallWindowHook.h"
#include "Tessarin/Calls/EndedCallClearing.h"
#include "Tessarin/Model/EndedCallDismissal.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>

namespace tessarin::test {
namespace {

class CallWindowTest : public CallScreenFixture {
protected:
    // This initialiser runs once the base class is constructed, so the fixture has to set calls in
    // its constructor or its own initialisers, not in SetUp().
    std::unique_ptr<CallWindowHook> hook = std::make_unique<CallWindowHook>(coordinator(), microphoneMode, calls->clock, nullptr);

    // Runs before the fixture's members are destroyed, so the hook goes while the harness and its
    // coordinator still exist.
    void TearDown() override { hook.reset(); }

    // Null while no call window is open, so the tests also use it to ask whether there is one.
    CallWindowController* window() { return hook->window().controller(); }
    void closeByHand()
    {
        // A failed ASSERT returns from this helper only; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(window());
        window()->close();
        settle();
    }
    // A table's next case: a fresh coordinator followed by a fresh hook.
    void renew()
    {
        // The old hook goes first and settle() follows while its harness is still there; only then
        // is the harness replaced and a new hook built on it.
        hook.reset();
        settle();
        calls = std::make_unique<CallHarness>();
        hook = std::make_unique<CallWindowHook>(coordinator(), microphoneMode, calls->clock, nullptr);
    }
    // filter() keeps the entries that contain the word, so whatever else an entry holds does not
    // matter.
    qsizetype hangups() const { return calls->session->sent.filter(QStringLiteral("hangup")).size(); }
};

TEST_F(CallWindowTest, ARingingCallOpensAFloatingWindowThatAnsweringLowersInPlace)
{
    coordinator().displayName = [](const UserID&) { return QString::fromUtf8("张三"); };
    EXPECT_EQ(window(), nullptr);
    calls->incomingRinging(calls->callA);

    // A QPointer turns null when its widget is destroyed. The later comparison therefore fails if
    // answering replaced the window, even by one at the same address.
    QPointer<CallWindowController> shown = window();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->isFloating());
    EXPECT_EQ(shown->size(), QSize(360, 560));
    EXPECT_EQ(shown->windowTitle(), QString::fromUtf8("语音通话"));
    bool named = false;
    for (QLabel* label : shown->findChildren<QLabel*>())
        named = named || label->text() == QString::fromUtf8("张三");
    EXPECT_TRUE(named);
    const QPoint at = shown->pos();

    // Qt hides a widget whose window flags change, so a lowering done that way must show the
    // window again, and at the same place.
    calls->await(coordinator().accept());
    EXPECT_EQ(window(), shown.data());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(shown->isFloating());
    EXPECT_EQ(shown->pos(), at);
}

// Two instances side by side on one screen: each call window opens over its own main window, so
// the callee's does not cover the caller's.
TEST_F(CallWindowTest, TheWindowOpensOverTheWindowItBelongsTo)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize call = CallWindowController::contentSize;
    std::vector<int> lefts;
    // The areas are the left and right halves of the screen. On one 1920 wide that starts at 0,
    // center().x() is 959, so the second area begins there.
    for (const QRect& area : {QRect(screen.left(), screen.top(), screen.width() / 2, screen.height()),
                              QRect(screen.center().x(), screen.top(), screen.width() / 2, screen.height())}) {
        SCOPED_TRACE(area.left());
        renew();
        QWidget main;
        main.setGeometry(area);
        main.show();
        // renew() left a hook without a main window. It is replaced before the call comes in,
        // while it has no window of its own.
        hook = std::make_unique<CallWindowHook>(coordinator(), microphoneMode, calls->clock, nullptr, &main);
        // Declared after main, so it runs before main's destructor, also when an ASSERT returns
        // early.
        const auto release = qScopeGuard([&] { hook.reset(); }); // before its parent goes
        calls->incomingRinging(calls->callA);
        ASSERT_TRUE(window());
        EXPECT_NEAR(window()->frameGeometry().center().x(), main.frameGeometry().center().x(), 3);
        EXPECT_GE(window()->frameGeometry().top(), screen.top());
        EXPECT_LE(window()->frameGeometry().bottom(), screen.bottom());
        lefts.push_back(window()->frameGeometry().left());
    }
    // Each window is centred on its own half, so the left edges lie about as far apart as the
    // halves: 959 on a screen 1920 wide. A distance of at least the content width keeps one from
    // covering the other.
    EXPECT_GE(std::abs(lefts[0] - lefts[1]), call.width());
}

TEST_F(CallWindowTest, ACallFromSomeoneElseWhileAnEndedCallIsShownNamesItsOwnCaller)
{
    const UserID other = UserID::fromHex(QStringLiteral("fedcba9876543210fedcba9876543210"));
    coordinator().displayName = [&](const UserID& user) {
        return user == other ? QString::fromUtf8("李四") : QString::fromUtf8("张三");
    };
    // Gives an empty string when there is no window or no content yet, so a missing window fails
    // the comparison instead of crashing the test.
    const auto shownName = [&] {
        return window() && window()->screen()->content() ? window()->screen()->content()->nameLabel()->text() : QString();
    };
    calls->incomingRinging(calls->callA);
    // The cancelled call stays current in an ended phase, which is the state the second caller
    // meets.
    remoteHangup(*calls, QStringLiteral("cancel"));
    ASSERT_TRUE(coordinator().current());
    ASSERT_TRUE(coordinator().current()->phase.isEnded());
    EXPECT_EQ(shownName(), QString::fromUtf8("张三"));

    CallSignal invite = calls->invite(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
    invite.peerUserID = other;
    calls->await(coordinator().handle(invite));
    // These checks come before settle(), so the new window has to be up once handle() is done,
    // whatever remains to be tidied of the old one.
    ASSERT_EQ(calls->phase(), CallPhase::incoming());
    EXPECT_EQ(shownName(), QString::fromUtf8("李四"));
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(window()->isFloating());

    // Only the old window went: the new call is not ended by it.
    settle();
    EXPECT_EQ(calls->phase(), CallPhase::incoming());
    EXPECT_EQ(hangups(), 0);
}

TEST_F(CallWindowTest, ClosingTheWindowByHandEndsTheCallAndClearsItAMomentLater)
{
    // reach brings a fresh harness to a phase, and ended is what a hand close must make of it: the
    // reason depends on how far the call had got and who started it.
    struct Row {
        const char* name;
        std::function<void(CallHarness&)> reach;
        CallPhase ended;
    };
    using R = CallEndReason;
    const std::vector<Row> rows = {
        {"ringing here: declined", [](CallHarness& c) { c.incomingRinging(c.callA); }, CallPhase::ended(R::declined)},
        {"calling: cancelled", [](CallHarness& c) { c.outgoingRinging(); }, CallPhase::ended(R::cancelled)},
        {"connecting: hung up", [](CallHarness& c) {
             c.incomingRinging(c.callA);
             c.await(c.coordinator->accept());
         }, CallPhase::ended(R::hangup)},
        {"active: hung up", [](CallHarness& c) { c.outgoingActive(); }, CallPhase::ended(R::hangup)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fresh harness also starts with an empty record of sent messages, which is why
        // hangups() can be exactly 1 in each row.
        renew();
        row.reach(*calls);
        closeByHand();
        EXPECT_EQ(window(), nullptr);
        ASSERT_TRUE(coordinator().current());
        EXPECT_EQ(coordinator().current()->phase, row.ended);
        EXPECT_EQ(hangups(), 1);
        // The window is already gone, but the ended call stays current for finishDelayMs. One
        // millisecond short it is still there; the last one clears it.
        calls->clock->advance(CallWindow::finishDelayMs - 1);
        EXPECT_TRUE(coordinator().current());
        calls->clock->advance(1);
        settle();
        EXPECT_FALSE(coordinator().current());
        EXPECT_EQ(window(), nullptr);
    }
}

TEST_F(CallWindowTest, ClosingTheWindowOfAnEndedCallClearsItAtOnce)
{
    calls->outgoingRinging();
    remoteHangup(*calls, QStringLiteral("busy"));
    ASSERT_EQ(calls->phase(), CallPhase::ended(CallEndReason::busy));
    ASSERT_TRUE(window());
    closeByHand();
    // The clock has not moved: the peer had already ended this call, so closing its window neither
    // waits nor sends a hang-up.
    EXPECT_FALSE(coordinator().current());
    EXPECT_FALSE(coordinator().machine.call);
    EXPECT_EQ(hangups(), 0);
}

TEST_F(CallWindowTest, AHangUpThatDoesNotEndTheCallLeavesItAlone)
{
    // With a system call interface the hang-up is only a request to it.
    FakeBridge bridge;
    coordinator().systemBridge = &bridge;
    calls->outgoingRinging();
    closeByHand();
    EXPECT_TRUE(bridge.reports.filter(QStringLiteral("requestEnd")).size() == 1) << bridge.reports.join(u',').toStdString();
    // The delay that clears an ended call after a hand close passes without effect here, because
    // the bridge only recorded the request and the call is still outgoing.
    calls->clock->advance(CallWindow::finishDelayMs);
    settle();
    ASSERT_TRUE(coordinator().machine.call);
    EXPECT_EQ(calls->phase(), CallPhase::outgoing());
    // The bridge is a local and the coordinator holds a plain pointer to it, so it is taken out
    // before the bridge goes out of scope.
    coordinator().systemBridge = nullptr;
}

TEST_F(CallWindowTest, TheWindowFollowsTheCurrentCallWithoutEndingIt)
{
    calls->outgoingRinging();
    QPointer<CallWindowController> first = window();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isFloating());
    calls->await(coordinator().hangUp());
    // Counted after hangUp(), so its own message is included and the clearing must add nothing.
    const qsizetype sent = calls->session->sent.size();

    // No call any more: the window closes and nothing more is sent.
    clearEndedCall(coordinator());
    settle();
    EXPECT_EQ(window(), nullptr);
    // Null only once the widget is destroyed, so this asks for more than a hidden window.
    EXPECT_FALSE(first);
    EXPECT_EQ(calls->session->sent.size(), sent);

    // A closed window is not reused: the next call gets a new one, again after a hand close.
    calls->incomingRinging(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
    QPointer<CallWindowController> second = window();
    ASSERT_TRUE(second);
    closeByHand();
    // Lets the closed call be cleared, so that the next one arrives with no current call.
    calls->clock->advance(CallWindow::finishDelayMs);
    settle();
    calls->incomingRinging(QStringLiteral("cccccccccccccccccccccccccccccccc"));
    EXPECT_TRUE(window());
    EXPECT_FALSE(second);
}

TEST_F(CallWindowTest, AnEndedCallIsShownThenDismissedAndTheWindowCloses)
{
    // shownMs is how long the ended call stays up, which depends on the reason the peer sent.
    struct Row {
        const char* reason;
        qint64 shownMs;
        const char* status;
    };
    const std::vector<Row> rows = {{"busy", 3000, "对方忙线中"}, {"decline", 1500, "对方已拒绝"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // The previous row's dismissal died at the end of its loop body, so none outlives the
        // coordinator it was given. The deleter of its shared_ptr does nothing, because the
        // harness keeps ownership.
        renew();
        // The model's dismissal, as the application has it.
        EndedCallDismissal dismissal(std::shared_ptr<CallCoordinator>(&coordinator(), [](CallCoordinator*) {}),
                                     calls->clock);
        calls->outgoingRinging();
        remoteHangup(*calls, QString::fromLatin1(row.reason));
        ASSERT_TRUE(window());
        CallScreenContent* content = window()->screen()->content();
        ASSERT_TRUE(content);
        EXPECT_EQ(content->shownStatus(), QString::fromUtf8(row.status));
        EXPECT_TRUE(content->shownControls().isEmpty());

        // For "busy" the window is still there at 2999 ms and gone at 3000.
        calls->clock->advance(row.shownMs - 1);
        EXPECT_TRUE(window());
        calls->clock->advance(1);
        settle();
        EXPECT_FALSE(coordinator().current());
        EXPECT_EQ(window(), nullptr);
    }
}

} // namespace
} // namespace tessarin::test
