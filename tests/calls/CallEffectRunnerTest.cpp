/*
 * Checks what happens to the steps behind a call, such as fetching credentials, preparing an
 * engine, sending signals and running timers, when one fails or the call ends while it is under
 * way. The fakes can fail a named step or hold it until released. The usual order is to dispatch
 * without awaiting, settle so that the task reaches the held step, hang up, release the step and
 * then run the task to its end. A result that arrives after the end must change nothing.
 */
#include "CoordinatorFixture.h"

namespace tessarin::test {
namespace {

using CallEffectRunnerTest = CoordinatorFixture;
using Kind = CallSignal::Kind;

// A failed send has to undo what the start set up: the timer is cancelled, the engine closed and
// the call logged as failed with a duration of zero.
TEST_F(CallEffectRunnerTest, FailedInviteTakesTheFailureRouteAndEndsTheRun)
{
    session->failures["invite"] = 1;
    outgoingRinging();
    EXPECT_EQ(log.count("通话失败（异步环节）callId=aaaaaaaa"), 1);
    EXPECT_EQ(phase(), CallPhase::ended(CallEndReason::failed));
    EXPECT_FALSE(coordinator->hasTimer(CallTimer::outgoing));
    EXPECT_TRUE(engines.last()->closed);
    EXPECT_TRUE(session->sent.contains("log aaaaaaaa failed 0"));
}

TEST_F(CallEffectRunnerTest, InviteToAnUnparsablePeerFailsWithoutSending)
{
    // The address is not a valid peer, which shows up late: credentials are already fetched, so
    // "turn" is recorded but no invite follows. There is no snapshot in this case, so the phase is
    // read from the machine.
    dispatch(CallEvent::Start{callA, QStringLiteral("11111111-1111-1111-1111-111111111111"), QStringLiteral("xyz")});
    EXPECT_FALSE(coordinator->current());
    EXPECT_EQ(log.count("通话失败（异步环节）callId=aaaaaaaa"), 1);
    EXPECT_EQ(session->sent, (QStringList{"turn"}));
    EXPECT_EQ(coordinator->machine.call->phase, CallPhase::ended(CallEndReason::failed));
}

// Credentials come before the engine, so a failed fetch leaves neither an engine nor an issue time
// behind.
TEST_F(CallEffectRunnerTest, CredentialFetchFailureEndsTheRunBeforeAnEngineExists)
{
    session->failures["turn"] = 1;
    outgoingRinging();
    EXPECT_TRUE(engines.isEmpty());
    EXPECT_EQ(phase(), CallPhase::ended(CallEndReason::failed));
    EXPECT_FALSE(coordinator->credentialsIssuedAt());
}

TEST_F(CallEffectRunnerTest, HangupDuringPreparationLeavesNoEngine)
{
    // Hung up while the credentials are fetched: no engine is made.
    session->holds["turn"];
    // The task is kept and not awaited, because awaiting it here would block on the held fetch.
    auto start = coordinator->dispatch(
        CallEvent::Start{callA, QStringLiteral("11111111-1111-1111-1111-111111111111"), peer.hex()});
    // Brings the task to the held step; without this the hangup would not interrupt anything.
    settle();
    await(coordinator->hangUp());
    session->holds["turn"].release();
    runTask(std::move(start));
    EXPECT_TRUE(engines.isEmpty());
    // The credentials did arrive, but for a call that was over, so they are not kept.
    EXPECT_FALSE(coordinator->credentialsIssuedAt());

    // Hung up while the engine prepares: it is closed and dropped, no offer follows.
    coordinator->machine.call.reset();
    coordinator->publishState();
    // The engine is created inside the dispatch below, so the hold has to be arranged for engines
    // that do not exist yet.
    holdOnNewEngines = {QStringLiteral("prepare")};
    auto again = coordinator->dispatch(CallEvent::Start{QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"),
                                                        QStringLiteral("22222222-2222-2222-2222-222222222222"), peer.hex()});
    settle();
    await(coordinator->hangUp());
    engine().holds["prepare"].release();
    runTask(std::move(again));
    // The exact list matters: a createOffer between the two would mean that the task went on for
    // an ended call.
    EXPECT_EQ(engine().calls, (QStringList{"prepare", "close"}));
    EXPECT_FALSE(coordinator->engine());
}

TEST_F(CallEffectRunnerTest, LateEngineResultsAreDropped)
{
    outgoingRinging();
    // Merely naming the key creates the hold, so this line has an effect although it looks like a
    // bare expression.
    engine().holds["acceptAnswer"];
    auto answering = coordinator->handle(answer(callA, peerDevice));
    settle();
    await(coordinator->hangUp());
    engine().holds["acceptAnswer"].release();
    runTask(std::move(answering));
    EXPECT_EQ(phase(), CallPhase::ended(CallEndReason::cancelled));
    // The late completion must not be taken for a failure, nor replace the cancelled reason.
    EXPECT_EQ(log.count("通话失败"), 0);
}

// Builds distinct candidates: the number after "candidate:" counts from 0 and the port from 1000,
// so no two are equal.
QList<CallICECandidate> manyCandidates(int count)
{
    QList<CallICECandidate> many;
    for (int i = 0; i < count; ++i)
        many.append({QStringLiteral("candidate:%1 1 udp 1 10.0.0.1 %2 typ host").arg(i).arg(1000 + i), QStringLiteral("0"), 0});
    return many;
}

TEST_F(CallEffectRunnerTest, CandidatesGoOutInChunksOfTwenty)
{
    outgoingActive();
    session->sent.clear();
    const qint64 before = coordinator->localCandidateCount();
    dispatch(CallEvent::LocalCandidates{callA, manyCandidates(45)});
    EXPECT_EQ(session->sent, (QStringList{"candidates aaaaaaaa 20", "candidates aaaaaaaa 20", "candidates aaaaaaaa 5"}));
    EXPECT_EQ(coordinator->localCandidateCount(), before + 45);

    // A failed middle chunk is logged once and not counted; the last one still goes.
    session->sent.clear();
    // Calls are counted over the whole test, and clearing sent does not reset that count. The
    // first batch used calls 1 to 3, so this one makes calls 4 to 6 and the fifth is its middle
    // chunk.
    session->failingCalls["candidates"] = {5};
    dispatch(CallEvent::LocalCandidates{callA, manyCandidates(45)});
    EXPECT_EQ(session->sent.size(), 3);
    EXPECT_EQ(log.count("发送通话候选失败"), 1);
    // The failed chunk of 20 is left out, which leaves 20 + 5 = 25.
    EXPECT_EQ(coordinator->localCandidateCount(), before + 45 + 25);
}

TEST_F(CallEffectRunnerTest, CallEndingBetweenChunksStopsTheRest)
{
    outgoingActive();
    session->sent.clear();
    session->holds["candidates"];
    const qint64 before = coordinator->localCandidateCount();
    auto sending = coordinator->dispatch(CallEvent::LocalCandidates{callA, manyCandidates(45)});
    settle();
    await(coordinator->hangUp());
    session->holds["candidates"].release();
    runTask(std::move(sending));
    // The first chunk was already on its way when the call ended. The other two are not sent, and
    // even the first is not added to the count.
    EXPECT_EQ(session->sent.count("candidates aaaaaaaa 20"), 1);
    EXPECT_EQ(coordinator->localCandidateCount(), before);
}

TEST_F(CallEffectRunnerTest, RestartCredentialsAreRefreshedAfter480Seconds)
{
    struct Case {
        qint64 ageMs;
        qint64 ttl;
        int fetches;
    };
    // Credentials are reused up to 480 seconds or their ttl, whichever is shorter. With a ttl of
    // 600, an age of 480 reuses them and 481 fetches again; with a ttl of 100, the change comes
    // between 100 and 101. The expected number includes the first fetch of the call.
    const Case cases[] = {{480'000, 600, 1}, {481'000, 600, 2}, {100'000, 100, 1}, {101'000, 100, 2}, {481'000, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ageMs);
        // A fresh harness per case starts the clock, the fetch count and the restart count anew.
        CallHarness fixture;
        fixture.session->credentials.ttl = c.ttl;
        fixture.outgoingActive();
        // Interrupted so that the 2-second restart timer fires at the given credential age.
        fixture.clock->advance(c.ageMs - 2000);
        fixture.engine().onStateChange(CallMediaState::disconnected);
        settle();
        fixture.clock->advance(2000);
        EXPECT_EQ(fixture.session->credentialFetches, c.fetches);
        EXPECT_EQ(fixture.engine().calls.count("createRestartOffer"), 1);
        EXPECT_TRUE(fixture.session->sent.contains("negotiate aaaaaaaa offer 1"));
        EXPECT_EQ(fixture.coordinator->machine.call->restarts, 1);
    }
}

TEST_F(CallEffectRunnerTest, RestartRoundTripOnBothSides)
{
    // Caller: restart offer out, the peer's answer applied, media back.
    outgoingActive();
    engine().onStateChange(CallMediaState::disconnected);
    settle();
    clock->advance(2000);
    EXPECT_TRUE(session->sent.contains("negotiate aaaaaaaa offer 1"));
    auto reply = signal(Kind::negotiate, callA);
    reply.sdp = validSdp(QStringLiteral("restart answer"), 1);
    reply.sdpType = QStringLiteral("answer");
    // The answer must carry the number of the offer it replies to, here the 1 sent above, for the
    // wait to be cleared.
    reply.seq = 1;
    await(coordinator->handle(reply));
    EXPECT_EQ(engine().calls.last(), "acceptAnswer");
    EXPECT_FALSE(coordinator->machine.call->awaitingRestartSeq);
    engine().onStateChange(CallMediaState::connected);
    settle();
    EXPECT_FALSE(coordinator->current()->reconnecting);
    EXPECT_FALSE(coordinator->hasTimer(CallTimer::restart));

    // Callee: a failing restart offer is logged with its sequence.
    CallHarness callee;
    callee.incomingActive(callA);
    auto offer = callee.signal(Kind::negotiate, callA);
    offer.sdp = validSdp(QStringLiteral("restart offer"), 1);
    offer.sdpType = QStringLiteral("offer");
    offer.seq = 1;
    callee.await(callee.coordinator->handle(offer));
    EXPECT_TRUE(callee.session->sent.contains("negotiate aaaaaaaa answer 1"));
    // Affects the next offer, which carries 2, the number that the log line has to name. A restart
    // that fails on this side leaves the call active instead of ending it.
    callee.engine().failures["acceptOffer"] = 1;
    offer.seq = 2;
    callee.await(callee.coordinator->handle(offer));
    EXPECT_EQ(callee.log.count("应用重启 offer 失败 seq=2 callId=aaaaaaaa"), 1);
    EXPECT_EQ(callee.coordinator->machine.call->phase, CallPhase::active());
}

TEST_F(CallEffectRunnerTest, TimersOfAnEndedCallDispatchNothing)
{
    outgoingRinging();
    dispatch(CallEvent::Timer{CallTimer::ringingHint, callA});
    // Writing the phase directly skips the steps that normally cancel the timers. The outgoing
    // timer is therefore still armed and comes due at 60 seconds, when the ended phase alone has
    // to keep it from sending a timeout.
    coordinator->machine.call->phase = CallPhase::ended(CallEndReason::hangup);
    clock->advance(60'000);
    EXPECT_TRUE(coordinator->hasTimer(CallTimer::outgoing));
    EXPECT_FALSE(session->sent.contains("hangup aaaaaaaa timeout"));
}

TEST_F(CallEffectRunnerTest, OutgoingTimerEndsAnUnansweredCall)
{
    outgoingRinging();
    clock->advance(10'000);
    EXPECT_TRUE(coordinator->current()->ringingHintExpired);
    // Together with the ten seconds before, this reaches the 60-second limit. The earlier timer
    // just marks the ringing hint as expired and leaves the call running.
    clock->advance(50'000);
    EXPECT_EQ(phase(), CallPhase::ended(CallEndReason::noAnswer));
    EXPECT_TRUE(session->sent.contains("hangup aaaaaaaa timeout"));
    EXPECT_TRUE(session->sent.contains("log aaaaaaaa missed 0"));
    // The id of the finished call is remembered in the invite gate.
    EXPECT_TRUE(coordinator->inviteGate.terminalAt.contains(callA));
}

TEST_F(CallEffectRunnerTest, SystemBridgeReportsAndCancelledIncomingReport)
{
    FakeBridge bridge;
    coordinator->systemBridge = &bridge;
    // Holds the report of the incoming call to the system, so that the user can decline before it
    // completes.
    bridge.incomingHold.emplace();
    auto ringing = coordinator->handle(invite(callA));
    settle();
    EXPECT_EQ(bridge.reports, (QStringList{"incoming 0f0e0d0c 01234567"}));
    await(coordinator->decline());
    // With a system bridge, declining first asks the system to end the call; the Decline event
    // dispatched next is what ends it here.
    EXPECT_EQ(bridge.reports.last(), "requestEnd");
    dispatch(CallEvent::Decline{});
    bridge.incomingHold->release();
    runTask(std::move(ringing));
    // The call is reported as ended twice with different reasons: declined for the event, and
    // cancelled once the held report completes and finds the call over. The caller is not sent a
    // ringing signal.
    EXPECT_EQ(bridge.reports.count("ended 0f0e0d0c cancelled"), 1);
    EXPECT_EQ(bridge.reports.count("ended 0f0e0d0c declined"), 1);
    EXPECT_FALSE(session->sent.contains("ringing aaaaaaaa"));

    // A system that refuses the report ends the call as failed instead of letting it ring on.
    CallHarness failing;
    FakeBridge broken;
    broken.failIncoming = true;
    failing.coordinator->systemBridge = &broken;
    failing.incomingRinging(callA);
    EXPECT_EQ(failing.log.count("CallKit 上报来电失败: fake step failed"), 1);
    EXPECT_EQ(failing.phase(), CallPhase::ended(CallEndReason::failed));
}

TEST_F(CallEffectRunnerTest, EngineFailureCallbackFailsTheCall)
{
    outgoingActive();
    engine().onFailure();
    // The callback only starts the work, so the checks have to wait until it is done. The peer is
    // told of the failure with a hangup signal.
    settle();
    EXPECT_EQ(phase(), CallPhase::ended(CallEndReason::failed));
    EXPECT_EQ(log.count("通话失败（异步环节）callId=aaaaaaaa"), 1);
    EXPECT_TRUE(session->sent.contains("hangup aaaaaaaa failed"));
}

TEST_F(CallEffectRunnerTest, NoLogLineCarriesTheTurnSecret)
{
    outgoingActive();
    // The interruption and the long wait set off the reconnection timers, so the lines they log
    // are searched as well.
    engine().onStateChange(CallMediaState::disconnected);
    settle();
    clock->advance(500'000);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("secret-credential")) << line.toStdString();
}

} // namespace
} // namespace tessarin::test
