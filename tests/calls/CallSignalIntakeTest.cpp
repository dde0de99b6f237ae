/*
 * Passes received call signals to the coordinator and checks which of them reach the state
 * machine, which are dropped and which are answered. The tests look directly at the coordinator's
 * machine and invite gate, at the messages the session sent and at the log. The gate outlives a
 * single call: ids marked in terminalAt decide the fate of invites that come later. Time moves
 * only through the fixture's clock, so waits of minutes pass at once, and tests that need a second
 * call build their own CallHarness.
 */
#include "CoordinatorFixture.h"

namespace tessarin::test {
namespace {

using CallSignalIntakeTest = CoordinatorFixture;
using Kind = CallSignal::Kind;

TEST_F(CallSignalIntakeTest, MalformedCallIdsAreDroppedForEveryKind)
{
    // One id in upper case, one of 31 characters and one of 33.
    const QString ids[] = {callA.toUpper(), callA.left(31), callA + u'a'};
    for (const QString& id : ids) {
        for (Kind kind : {Kind::invite, Kind::answer, Kind::hangup, Kind::ringing, Kind::candidates, Kind::negotiate}) {
            CallSignal received = invite(id);
            received.kind = kind;
            await(coordinator->handle(received));
        }
    }
    EXPECT_FALSE(coordinator->machine.call);
    EXPECT_TRUE(session->sent.isEmpty());
    // Even a hangup with a malformed id must leave no mark in the gate.
    EXPECT_TRUE(coordinator->inviteGate.terminalAt.isEmpty());
}

TEST_F(CallSignalIntakeTest, InvitesThatNeverReachTheStateMachine)
{
    // The sent list is what the peer should hear: nothing for a silent drop, or a hangup with the
    // reason failed for a description that is refused.
    struct Case {
        const char* what;
        std::function<void(CallSignal&)> change;
        QStringList sent;
    };
    const Case cases[] = {
        {"own device", [](CallSignal& s) { s.fromSelf = true; }, {}},
        {"no expiry", [](CallSignal& s) { s.expiresAt.reset(); }, {}},
        {"no description", [](CallSignal& s) { s.sdp.reset(); }, {}},
        {"description with video",
         [](CallSignal& s) { s.sdp = *s.sdp + QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\\r\\n"); },
         {"hangup aaaaaaaa failed"}},
        {"oversized description",
         [](CallSignal& s) { s.sdp = *s.sdp + QString(70000, u'x'); },
         {"hangup aaaaaaaa failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->sent.clear();
        CallSignal received = invite(callA);
        c.change(received);
        await(coordinator->handle(received));
        EXPECT_FALSE(coordinator->machine.call);
        EXPECT_EQ(session->sent, c.sent);
        // All cases use callA, so a mark left by a refused invite could get the next one dropped
        // for the wrong reason.
        coordinator->inviteGate.terminalAt.clear();
    }
}

TEST_F(CallSignalIntakeTest, RingTimeIsClampedToAMinute)
{
    CallSignal received = invite(callA);
    // The invite claims an hour, but the call records one minute from now, and the ringing ends at
    // that shortened time.
    received.expiresAt = clock->now().toMSecsSinceEpoch() + 3'600'000;
    await(coordinator->handle(received));
    EXPECT_EQ(coordinator->machine.call->expiresAt, clock->now().toMSecsSinceEpoch() + 60'000);
    clock->advance(60'000);
    EXPECT_EQ(phase(), CallPhase::ended(CallEndReason::noAnswer));
}

TEST_F(CallSignalIntakeTest, LateInviteIsDeferredAndDroppedWhenItsCallEnds)
{
    // The gate holds a late invite back instead of ringing at once. The 1.5 in the log is in
    // seconds and matches the 1500 ms advanced below.
    await(coordinator->handle(invite(callA, 10'000)));
    EXPECT_TRUE(log.contains("邀请闸门 callId=aaaaaaaa decision=defer(1.5)"));
    EXPECT_FALSE(coordinator->machine.call);
    auto hangup = signal(Kind::hangup, callA);
    hangup.reason = QStringLiteral("cancel");
    // The hangup arrives while the invite is held, so the end of the wait drops it and no call
    // appears.
    await(coordinator->handle(hangup));
    clock->advance(1500);
    EXPECT_TRUE(log.contains("邀请闸门 放弃迟到邀请 callId=aaaaaaaa"));
    EXPECT_FALSE(coordinator->machine.call);

    // Without a hangup the late invite is delivered after the wait.
    await(coordinator->handle(invite(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"), 5000)));
    EXPECT_FALSE(coordinator->machine.call);
    // The same wait without a hangup ends in normal ringing.
    clock->advance(1500);
    ASSERT_TRUE(coordinator->machine.call);
    EXPECT_EQ(phase(), CallPhase::incoming());
}

TEST_F(CallSignalIntakeTest, InviteAfterOurHangupIsDroppedForTwoMinutes)
{
    incomingRinging(callA);
    await(coordinator->decline());
    // Removes the ended record, which would by itself block a repeat of its id, so only the gate
    // can reject the invite below.
    coordinator->machine.call.reset();
    coordinator->publishState();
    // At 119 seconds the invite is dropped; one second later, at exactly 120, it is accepted. The
    // dropped attempt in between does not extend the period.
    clock->advance(119'000);
    await(coordinator->handle(invite(callA)));
    EXPECT_TRUE(log.contains("decision=drop"));
    EXPECT_FALSE(coordinator->machine.call);
    clock->advance(1000);
    await(coordinator->handle(invite(callA)));
    EXPECT_TRUE(coordinator->machine.call);
}

TEST_F(CallSignalIntakeTest, CandidatesAreSanitisedAndCounted)
{
    incomingActive(callA);
    const qint64 before = coordinator->remoteCandidateCount();
    auto received = signal(Kind::candidates, callA);
    QList<CallCandidate> list;
    // A signal with 21 candidates is discarded whole, not cut down to a limit, so the count stays
    // unchanged.
    for (int i = 0; i < 21; ++i)
        list.append({QStringLiteral("candidate:%1 1 udp 1 10.0.0.1 1 typ host").arg(i), QStringLiteral("0"), 0});
    received.candidates = list;
    await(coordinator->handle(received));
    EXPECT_EQ(coordinator->remoteCandidateCount(), before);

    // In a list of acceptable length only the malformed entry is dropped. The two others were in
    // the discarded list before and still count as new, so a refused list leaves no trace.
    received.candidates = QList<CallCandidate>{list[0], {QStringLiteral("bad"), std::nullopt, 0}, list[1]};
    await(coordinator->handle(received));
    EXPECT_EQ(coordinator->remoteCandidateCount(), before + 2);
    EXPECT_EQ(engine().remoteCandidates.size(), 2);
}

TEST_F(CallSignalIntakeTest, AnswersAndRenegotiationsMustMatchTheCurrentCall)
{
    outgoingRinging();
    auto stranger = answer(callA, peerDevice);
    // The call id is right but the sender is not the peer of this call, which is enough to ignore
    // the answer.
    stranger.peerUserID = UserID::fromHex(QStringLiteral("fedcba9876543210fedcba9876543210"));
    await(coordinator->handle(stranger));
    EXPECT_EQ(phase(), CallPhase::outgoing());

    auto bad = answer(callA, peerDevice);
    bad.sdp = QStringLiteral("v=0\\r\\n");
    // From the right peer, an unusable description is not ignored: it ends the call as failed.
    await(coordinator->handle(bad));
    EXPECT_EQ(phase(), CallPhase::ended(CallEndReason::failed));

    CallHarness active;
    active.outgoingActive();
    auto renegotiate = active.signal(Kind::negotiate, callA);
    renegotiate.sdp = QStringLiteral("a=crypto:1\\r\\n");
    renegotiate.sdpType = QStringLiteral("answer");
    renegotiate.seq = 1;
    // The same signal is first marked as our own and ignored, then sent as the peer's. The single
    // failure in the log shows that the first copy caused none.
    renegotiate.fromSelf = true;
    active.await(active.coordinator->handle(renegotiate));
    EXPECT_EQ(active.phase(), CallPhase::active());
    renegotiate.fromSelf = false;
    active.await(active.coordinator->handle(renegotiate));
    EXPECT_EQ(active.log.count("通话失败（异步环节）callId=aaaaaaaa"), 1);
    EXPECT_EQ(active.phase(), CallPhase::ended(CallEndReason::failed));
}

TEST_F(CallSignalIntakeTest, AnAnswerForAnotherCallWithABadDescriptionLeavesTheLiveCallAlone)
{
    for (const bool outgoing : {true, false}) {
        SCOPED_TRACE(outgoing ? "outgoing" : "incoming");
        CallHarness live;
        if (outgoing)
            live.outgoingActive();
        else
            live.incomingActive(callA);
        ASSERT_EQ(live.phase(), CallPhase::active());
        // A description that would fail the call under its own id must do nothing under another
        // id, so the id has to be matched before the description can count.
        auto stray = live.answer(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"), live.peerDevice);
        stray.sdp = QStringLiteral("v=0\r\n");
        live.await(live.coordinator->handle(stray));
        EXPECT_EQ(live.phase(), CallPhase::active());
        EXPECT_EQ(live.log.count("通话失败（异步环节）callId=aaaaaaaa"), 0);
    }
}

TEST_F(CallSignalIntakeTest, HangupsCarryReasonTargetAndOurDevice)
{
    incomingRinging(callA);
    auto elsewhere = signal(Kind::hangup, callA);
    elsewhere.reason = QStringLiteral("answeredElsewhere");
    // A hangup with answeredElsewhere that names another device leaves the ringing here untouched.
    elsewhere.toDevice = QStringLiteral("d9d9d9d9d9d9d9d9d9d9d9d9d9d9d9d9");
    await(coordinator->handle(elsewhere));
    EXPECT_EQ(phase(), CallPhase::incoming());

    auto plain = signal(Kind::hangup, callA);
    plain.toDevice = QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
    await(coordinator->handle(plain));
    EXPECT_EQ(phase(), CallPhase::ended(CallEndReason::remoteHangup));
    // The id is marked as well, so an invite that arrives after the hangup can be recognised.
    EXPECT_TRUE(coordinator->inviteGate.terminalAt.contains(callA));
}

TEST_F(CallSignalIntakeTest, AnswerFromOwnDeviceEndsRingingAndMarksTheGate)
{
    incomingRinging(callA);
    auto own = answer(callA, peerDevice2);
    own.fromSelf = true;
    // An answer sent by ourselves means the call was taken on another of our devices, so the
    // ringing ends here and no connection is attempted.
    await(coordinator->handle(own));
    EXPECT_EQ(phase(), CallPhase::ended(CallEndReason::answeredElsewhere));
    EXPECT_TRUE(coordinator->inviteGate.terminalAt.contains(callA));
}

TEST(CallCandidateSummaryTest, SummariesAndCounts)
{
    EXPECT_EQ(CallCoordinator::candidateSummary(QStringLiteral("v=0\r\n")), QStringLiteral("无候选"));
    // Lines may end in CR LF, LF, CR or U+2028. Candidates 1 and 3 are host, 2 is relay and 4
    // counts as other. Candidate 5 has no type, so it is in the count of 5 but not in the summary,
    // while 6, with its leading space, and 7, in upper case, are in neither.
    const QString sdp = QStringLiteral(
        "a=candidate:1 1 udp 1 10.0.0.1 1 typ host\r\n"
        "a=candidate:2 1 udp 1 10.0.0.2 1 typ relay raddr x\n"
        "a=candidate:3 1 udp 1 10.0.0.3 1 typ host\r"
        "a=candidate:4 1 udp 1 10.0.0.4 1 typ weird\u2028"
        "a=candidate:5 1 udp 1 10.0.0.5 1 typ\r\n"
        " a=candidate:6 1 udp 1 10.0.0.6 1 typ host\r\n"
        "A=CANDIDATE:7 1 udp 1 10.0.0.7 1 typ host\r\n");
    EXPECT_EQ(CallCoordinator::candidateSummary(sdp), QStringLiteral("host=2,other=1,relay=1"));
    EXPECT_EQ(CallCoordinator::candidateCount(sdp), 5);
}

} // namespace
} // namespace tessarin::test
