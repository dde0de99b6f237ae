/*
 * Tests what the call screen shows and what its controls do. The text tests hand made-up call
 * snapshots to static functions, with no widget or coordinator involved. The CallScreenTest cases
 * instead bring a real coordinator on fakes to some phase, open a screen on it and read the
 * status, controls and notices back from its content. Presses travel the other way, from a button
 * through the coordinator to the fake session and engine.
 */
#include "tests/calls/screens/CallScreenFixture.h"
#include "tests/support/SwitchedScreens.h"

#include "Tessarin/CallWindow/CallScreen.h"
#include "Tessarin/CallWindow/CallScreenContent.h"
#include "Tessarin/Calls/EndedCallClearing.h"

#include <QLabel>

namespace tessarin::test {
namespace {

using Call = CallCoordinator::ActiveCall;

// Sets just the id, direction and phase; a test fills in the fields its rows are about and the
// others keep their defaults.
Call snapshot(CallPhase phase, CallDirection direction = CallDirection::outgoing)
{
    Call call;
    call.callId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    call.direction = direction;
    call.phase = phase;
    return call;
}

TEST(CallScreenTextTest, EachPhaseHasItsStatusLine)
{
    struct Row {
        CallPhase phase;
        CallDirection direction;
        bool remoteRinging;
        bool ringingHintExpired;
        const char* status;
    };
    using R = CallEndReason;
    const auto out = CallDirection::outgoing;
    const auto in = CallDirection::incoming;
    // In the first row the peer's ringing outranks an expired hint. The direction matters for a
    // declined call: the caller reads that the peer refused, while the one who declined sees the
    // plain ending.
    const std::vector<Row> rows = {
        {CallPhase::outgoing(), out, true, true, "等待对方接受邀请"},
        {CallPhase::outgoing(), out, false, true, "对方可能不在线，正在继续呼叫…"},
        {CallPhase::outgoing(), out, false, false, "正在呼叫…"},
        {CallPhase::incoming(), in, false, false, "邀请你语音通话"},
        {CallPhase::connecting(), in, false, false, "正在连接…"},
        {CallPhase::ended(R::hangup), out, false, false, "通话已结束"},
        {CallPhase::ended(R::cancelled), out, false, false, "通话已结束"},
        {CallPhase::ended(R::remoteHangup), in, false, false, "通话已结束"},
        {CallPhase::ended(R::declined), out, false, false, "对方已拒绝"},
        {CallPhase::ended(R::declined), in, false, false, "通话已结束"},
        {CallPhase::ended(R::busy), out, false, false, "对方忙线中"},
        {CallPhase::ended(R::noAnswer), out, false, false, "对方无应答"},
        {CallPhase::ended(R::failed), in, false, false, "通话失败"},
        {CallPhase::ended(R::answeredElsewhere), in, false, false, "已在其他设备接听"},
    };
    for (const Row& row : rows) {
        Call call = snapshot(row.phase, row.direction);
        call.remoteRinging = row.remoteRinging;
        call.ringingHintExpired = row.ringingHintExpired;
        EXPECT_EQ(CallScreenContent::statusText(call), QString::fromUtf8(row.status)) << row.status;
    }
}

TEST(CallScreenTextTest, ANetworkNoticeOnlyPastTheLimitsOrWhileReconnecting)
{
    struct Row {
        const char* name;
        bool reconnecting;
        std::optional<CallMediaStats> stats;
        const char* notice;
    };
    // Wraps the two readings as a present sample, so that a sample without values differs from no
    // sample at all.
    const auto stats = [](std::optional<double> rtt, std::optional<double> loss) {
        CallMediaStats sample;
        sample.rttMs = rtt;
        sample.packetLossPercent = loss;
        return std::optional<CallMediaStats>(sample);
    };
    // Both limits are exclusive: 400 ms and 8 percent give no notice, 400.5 ms or 8.1 percent
    // does, and either one is enough. A reading that is absent counts as good. Reconnecting has
    // its own text, whatever the statistics say.
    const std::vector<Row> rows = {
        {"no statistics", false, std::nullopt, ""},
        {"statistics without values", false, stats(std::nullopt, std::nullopt), ""},
        {"rtt at the limit", false, stats(400, 0), ""},
        {"rtt past it", false, stats(400.5, std::nullopt), "网络不佳"},
        {"loss at the limit", false, stats(10, 8), ""},
        {"loss past it", false, stats(std::nullopt, 8.1), "网络不佳"},
        {"reconnecting, good statistics", true, stats(10, 0), "网络不稳定，正在重连…"},
        {"reconnecting, bad statistics", true, stats(900, 20), "网络不稳定，正在重连…"},
    };
    for (const Row& row : rows) {
        Call call = snapshot(CallPhase::active());
        call.reconnecting = row.reconnecting;
        call.stats = row.stats;
        EXPECT_EQ(CallScreenContent::networkNotice(call), QString::fromUtf8(row.notice)) << row.name;
    }
}

TEST(CallScreenTextTest, AMissingMicrophoneOrSpeakerIsToldUntilTheCallEnds)
{
    struct Row {
        CallPhase phase;
        CallAudioDevices audio;
        const char* notice;
    };
    // The flags are microphone first, then speaker. An ended call stays silent even with both
    // missing.
    const std::vector<Row> rows = {
        {CallPhase::active(), {true, true}, ""},
        {CallPhase::active(), {false, true}, "没有可用的麦克风：对方听不到你的声音"},
        {CallPhase::connecting(), {true, false}, "没有可用的扬声器：你听不到对方的声音"},
        {CallPhase::outgoing(), {false, false}, "没有可用的麦克风和扬声器：对方听不到你，你也听不到对方"},
        {CallPhase::ended(CallEndReason::hangup), {false, false}, ""},
    };
    for (const Row& row : rows) {
        Call call = snapshot(row.phase);
        call.audio = row.audio;
        EXPECT_EQ(CallScreenContent::audioNotice(call), QString::fromUtf8(row.notice)) << row.notice;
    }
}

TEST(CallScreenTextTest, DurationsCountWholeSecondsAndNeverGoBelowZero)
{
    const QDateTime connected = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    // Part seconds are cut, not rounded: 1999 ms is 00:01. Hours appear only from 3600000 ms on,
    // without a leading zero. A negative span, as when the clock was set back, shows as zero.
    const std::vector<std::pair<qint64, const char*>> rows = {
        {0, "00:00"},          {1999, "00:01"},        {59'000, "00:59"},      {3'599'000, "59:59"},
        {3'600'000, "1:00:00"}, {36'000'000, "10:00:00"}, {-5'000, "00:00"}, {-500, "00:00"},
    };
    for (const auto& [elapsedMs, text] : rows)
        EXPECT_EQ(CallScreen::formatDuration(connected, connected.addMSecs(elapsedMs)), QString::fromLatin1(text))
            << elapsedMs;
}

class CallScreenTest : public CallScreenFixture {
protected:
    std::unique_ptr<CallScreen> screen;

    // The screen was given references to the coordinator and the monitor, so it is destroyed while
    // the fixture still holds both.
    void TearDown() override { screen.reset(); }

    // Returns null when the coordinator has no call, so callers bring the call up first or check.
    // A second open replaces the earlier screen, and content pointers taken from that one are then
    // dangling.
    CallScreenContent* open(const QString& peerName = QString::fromUtf8("张三"))
    {
        screen = std::make_unique<CallScreen>(coordinator(), calls->clock, peerName, microphoneMode, nullptr);
        screen->resize(360, 560);
        screen->show();
        return screen->content();
    }
    // A table's next case: a fresh coordinator and no screen.
    void renew()
    {
        // The order matters: the assignment below destroys the old harness with its coordinator,
        // which the old screen still refers to.
        screen.reset();
        calls = std::make_unique<CallHarness>();
    }
};

TEST_F(CallScreenTest, TheControlsAndStatusFollowThePhase)
{
    struct Row {
        const char* name;
        // Brings the fresh harness to the row's phase before the screen opens, so the screen must
        // draw a call already under way and not only follow changes.
        std::function<void(CallHarness&)> reach;
        QStringList controls;
        const char* status;
    };
    const QStringList inCall = {QStringLiteral("mute"), QStringLiteral("microphoneMode"), QStringLiteral("hangUp")};
    const std::vector<Row> rows = {
        {"calling", [](CallHarness& c) { c.outgoingRinging(); }, {QStringLiteral("mute"), QStringLiteral("cancel")},
         "正在呼叫…"},
        {"ringing here", [](CallHarness& c) { c.incomingRinging(c.callA); },
         {QStringLiteral("decline"), QStringLiteral("answer")}, "邀请你语音通话"},
        {"answered, connecting", [](CallHarness& c) {
             c.incomingRinging(c.callA);
             c.await(c.coordinator->accept());
         }, inCall, "正在连接…"},
        {"active", [](CallHarness& c) { c.outgoingActive(); }, inCall, "00:00"},
        {"declined by the peer", [](CallHarness& c) {
             // The peer's hangup with the reason "decline" ends the call; an ended call has a
             // status but no controls.
             c.outgoingRinging();
             remoteHangup(c, QStringLiteral("decline"));
         }, {}, "对方已拒绝"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        renew();
        row.reach(*calls);
        open();
        ASSERT_TRUE(screen->content());
        // Compares the whole list in its order, so an additional or misplaced control fails as
        // well as a missing one.
        EXPECT_EQ(screen->content()->shownControls(), row.controls);
        EXPECT_EQ(screen->content()->shownStatus(), QString::fromUtf8(row.status));
    }
}

// The name takes at most two lines of the screen's width: a user name as long as allowed is
// broken, not cut at both ends of its centred line, and a longer name ends in "…".
TEST_F(CallScreenTest, ThePeersNameFitsInTwoLinesFromItsStart)
{
    const struct {
        const char* name;
        QString peer;
    } rows[] = {
        {"short", QString::fromUtf8("张三")},
        {"longest user name", QStringLiteral("abcdefghijklmnopqrstuvwxyz_ABCDE")},
        {"long remark", QString::fromUtf8("王小明 大学同学 北京海淀 计算机系 篮球队 老乡 周末一起爬山的朋友")},
        {"huge", QString(100000, QLatin1Char('w'))},
    };
    // One active call serves all rows; only the screen is made anew, with another name.
    calls->outgoingActive();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QLabel* name = open(row.peer)->nameLabel();
        // Lets the pending show and layout events run, so that the label has its final width
        // before it is measured.
        QCoreApplication::processEvents();
        const QStringList lines = name->text().split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), 2);
        for (const QString& line : lines)
            EXPECT_LE(name->fontMetrics().horizontalAdvance(line), name->contentsRect().width()) << line.toStdString();
        // Puts the lines together again and takes off the ellipsis, which leaves the part of the
        // name really shown.
        QString shown = lines.join(QString());
        if (shown.endsWith(QString::fromUtf8("…")))
            shown.chop(1);
        // Blanks are removed on both sides because a line break may take the place of one. What is
        // left must be the beginning of the name, so nothing was lost at its front or between the
        // lines.
        EXPECT_TRUE(QString(row.peer).remove(QLatin1Char(' ')).startsWith(QString(shown).remove(QLatin1Char(' '))));
        // The accessible name carries the full name, even where the label shows only its start.
        EXPECT_EQ(name->accessibleName(), row.peer);
    }
}

TEST_F(CallScreenTest, AMicrophoneTheEngineCouldNotOpenIsToldOnTheScreen)
{
    // Set before the call starts, because the engine factory copies the value when it makes an
    // engine.
    calls->newEngineAudio = CallAudioDevices{false, true};
    calls->outgoingActive();
    open();
    EXPECT_EQ(screen->content()->shownAudioNotice(), QString::fromUtf8("没有可用的麦克风：对方听不到你的声音"));
    // The notice comes beside the running time and does not replace it.
    EXPECT_EQ(screen->content()->shownStatus(), QStringLiteral("00:00"));
    calls->await(coordinator().hangUp());
    // The content outlives the hang-up, as the ended call is still shown, but the notice is gone.
    EXPECT_EQ(screen->content()->shownAudioNotice(), QString());
}

TEST_F(CallScreenTest, AnActiveCallShowsTheTimeSinceItConnected)
{
    calls->outgoingActive();
    open();
    EXPECT_EQ(screen->content()->shownStatus(), QStringLiteral("00:00"));
    // 65000 ms are one minute and five seconds, hence 01:05 below.
    calls->clock->advance(65'000);
    // Any new snapshot redraws with the time as it is now.
    coordinator().toggleMute();
    EXPECT_EQ(screen->content()->shownStatus(), QStringLiteral("01:05"));
}

TEST_F(CallScreenTest, PressesReachTheCoordinator)
{
    struct Row {
        const char* name;
        std::function<void(CallHarness&)> reach;
        const char* control;
        CallPhase phase;
        // How many sent entries contain "hangup": answering sends none, while each way of ending
        // the call sends exactly one.
        qsizetype hangups;
    };
    using R = CallEndReason;
    const std::vector<Row> rows = {
        {"answer", [](CallHarness& c) { c.incomingRinging(c.callA); }, "answer", CallPhase::connecting(), 0},
        {"decline", [](CallHarness& c) { c.incomingRinging(c.callA); }, "decline", CallPhase::ended(R::declined), 1},
        {"cancel", [](CallHarness& c) { c.outgoingRinging(); }, "cancel", CallPhase::ended(R::cancelled), 1},
        {"hang up", [](CallHarness& c) { c.outgoingActive(); }, "hangUp", CallPhase::ended(R::hangup), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs an unused harness, because the session's record of sent signals would
        // otherwise go on growing from row to row.
        renew();
        row.reach(*calls);
        press(open(), QString::fromLatin1(row.control));
        EXPECT_EQ(calls->phase(), row.phase);
        EXPECT_EQ(calls->session->sent.filter(QStringLiteral("hangup")).size(), row.hangups);
    }
}

TEST_F(CallScreenTest, MuteIsOfferedWhileCallingAndItsLookFollowsTheCall)
{
    calls->outgoingRinging();
    CallScreenContent* content = open();
    // The same button is kept through both presses: muting changes its look and does not put
    // another in its place.
    CallButton* mute = content->control(QStringLiteral("mute"));
    EXPECT_EQ(mute->icon(), AppIcon::mic);
    EXPECT_EQ(mute->iconColor(), QColor(Qt::white));

    press(content, QStringLiteral("mute"));
    ASSERT_TRUE(coordinator().current()->muted);
    // The press must reach the engine too, not just the snapshot the screen draws from.
    EXPECT_EQ(calls->engine().muted, std::optional<bool>(true));
    EXPECT_EQ(mute->icon(), AppIcon::micSlash);
    EXPECT_EQ(mute->iconColor(), QColor(Qt::black));
    EXPECT_EQ(mute->fill(), QColor(Qt::white));
    // The name stays the same while muted; only icon and colours tell the state.
    EXPECT_EQ(mute->accessibleName(), QString::fromUtf8("静音"));

    press(content, QStringLiteral("mute"));
    EXPECT_FALSE(coordinator().current()->muted);
    EXPECT_EQ(mute->icon(), AppIcon::mic);
}

TEST_F(CallScreenTest, VoiceIsolationIsOfferedOnlyOnAChangeIntoTheActivePhase)
{
    // Opened on a call that is already active: nothing is offered, then or on a later change.
    calls->outgoingActive();
    open();
    // Brings a new snapshot whose phase is active as before. It must not pass for a change into
    // that phase.
    coordinator().toggleMute();
    EXPECT_EQ(modes->panelsShown, 0);

    renew();
    calls->incomingRinging(calls->callA);
    open();
    calls->await(coordinator().accept());
    // Accepting only leads to connecting, which is too early for the offer.
    EXPECT_EQ(modes->panelsShown, 0);
    // The engine's report makes the call active while the screen is open, and that change brings
    // up the panel once.
    calls->engine().onStateChange(CallMediaState::connected);
    settle();
    ASSERT_EQ(coordinator().current()->phase, CallPhase::active());
    EXPECT_EQ(modes->panelsShown, 1);
}

TEST_F(CallScreenTest, TheMicrophoneModeControlShowsTheModeAndOpensThePanel)
{
    calls->outgoingActive();
    CallScreenContent* content = open();
    CallButton* mode = content->control(QStringLiteral("microphoneMode"));
    EXPECT_EQ(mode->text(), QString::fromUtf8("标准"));
    EXPECT_EQ(mode->iconColor(), QColor(Qt::white));

    modes->mode = MicrophoneMode::voiceIsolation;
    // Setting the fake's mode tells nobody; the monitor has to read it again before the button can
    // follow.
    microphoneMode.refresh();
    EXPECT_EQ(mode->text(), QString::fromUtf8("语音突显"));
    EXPECT_EQ(mode->iconColor(), QColor(Qt::black));
    EXPECT_EQ(mode->fill(), QColor(Qt::white));

    press(content, QStringLiteral("microphoneMode"));
    EXPECT_EQ(modes->panelsShown, 1);
    // Opening the panel leaves the call as it was.
    EXPECT_EQ(calls->phase(), CallPhase::active());
}

// The call screen keeps its own dark look whatever the appearance: one shown through a switch
// looks like one made after it, ringing or in a call.
TEST_F(CallScreenTest, AScreenShownDuringASwitchLooksLikeOneMadeAfterIt)
{
    const struct {
        const char* name;
        std::function<void(CallHarness&)> reach;
    } phases[] = {
        {"ringing here", [](CallHarness& c) { c.incomingRinging(c.callA); }},
        {"calling", [](CallHarness& c) { c.outgoingRinging(); }},
    };
    for (const auto& phase : phases) {
        SCOPED_TRACE(phase.name);
        renew();
        phase.reach(*calls);
        // Makes a screen on demand from the current harness, so each one made for a phase shows
        // the same call at the same clock.
        const ScreenMakers screens{{phase.name, [this]() -> std::unique_ptr<QWidget> {
            auto made = std::make_unique<CallScreen>(coordinator(), calls->clock, QString::fromUtf8("张三"), microphoneMode, nullptr);
            // A fixed size, so that the two pictures can be compared at all.
            made->resize(360, 560);
            return made;
        }}};
        // Compares the pictures whole, so any colour that followed the appearance on one side only
        // would show.
        compareSwitchedWithMade(screens, [](QWidget& switched, QWidget& made) {
            EXPECT_EQ(switched.grab().toImage(), made.grab().toImage());
        });
    }
}

TEST_F(CallScreenTest, NothingIsShownWithoutACall)
{
    open();
    EXPECT_EQ(screen->content(), nullptr);
    calls->outgoingRinging();
    // The screen that was opened empty picks up the call by itself, without being opened again.
    ASSERT_NE(screen->content(), nullptr);
    calls->await(coordinator().hangUp());
    // Hanging up leaves the ended call in place with its status; the content goes only once that
    // call is cleared.
    clearEndedCall(coordinator());
    EXPECT_EQ(screen->content(), nullptr);
}

} // namespace
} // namespace tessarin::test
