/*
 * Runs calls from start to end through the coordinator and compares what reaches the fake session,
 * engine, sounds and log with the published snapshot. Time passes when a test advances the clock,
 * and settle() lets work started by an engine callback finish before the checks. A call that has
 * ended stays in machine.call, and so in the snapshot, until a test resets it and publishes again.
 */
#include "CoordinatorFixture.h"

namespace tessarin::test {
namespace {

using CallCoordinatorFlowTest = CoordinatorFixture;

TEST_F(CallCoordinatorFlowTest, OutgoingCallFromStartToHangup)
{
    await(coordinator->startCall(peer));
    ASSERT_TRUE(coordinator->current());
    const QString callId = coordinator->current()->callId;
    EXPECT_TRUE(CallStateMachine::isValidCallId(callId));
    EXPECT_EQ(engine().calls, (QStringList{"prepare", "createOffer"}));
    EXPECT_EQ(session->sent, (QStringList{"turn", "invite " + callId.left(8)}));
    // The expected expiry can be computed from the clock here because it has not moved since the
    // call started: the invite lives for 60 seconds.
    EXPECT_EQ(session->inviteExpiries, (QList<qint64>{clock->now().toMSecsSinceEpoch() + 60000}));
    EXPECT_TRUE(coordinator->hasTimer(CallTimer::outgoing));
    EXPECT_TRUE(coordinator->hasTimer(CallTimer::ringingHint));
    EXPECT_TRUE(sounds->events.contains("play CallRingback"));
    EXPECT_EQ(coordinator->localCandidateCount(), 2);
    EXPECT_TRUE(log.contains("本端 offer 候选: host=2"));

    auto reply = answer(callId, peerDevice);
    await(coordinator->handle(reply));
    EXPECT_EQ(phase(), CallPhase::connecting());
    EXPECT_EQ(engine().calls.last(), "acceptAnswer");
    EXPECT_EQ(coordinator->remoteCandidateCount(), 3);
    // The answer has to cancel this timer, which would otherwise end the call as unanswered.
    EXPECT_FALSE(coordinator->hasTimer(CallTimer::outgoing));

    engine().onStateChange(CallMediaState::connected);
    settle();
    EXPECT_EQ(coordinator->current()->phase, CallPhase::active());
    EXPECT_EQ(engine().muted, false);

    // Time counted from the connected state becomes the duration: 42,000 ms appears as 42 in the
    // log message sent to the peer and in the diagnosis line.
    clock->advance(42'000);
    // Keeps hold of the engine, because the coordinator drops its own reference on hangup and
    // closed could not be read afterwards.
    const auto made = engines.last();
    await(coordinator->hangUp());
    EXPECT_TRUE(made->closed);
    EXPECT_FALSE(coordinator->engine());
    // Looks at the last two messages to fix their order: the hangup signal goes out before the
    // call log. The fake session records the first eight characters of the call id.
    EXPECT_EQ(session->sent.mid(session->sent.size() - 2),
              (QStringList{"hangup " + callId.left(8) + " hangup", "log " + callId.left(8) + " completed 42"}));
    EXPECT_EQ(coordinator->current()->phase, CallPhase::ended(CallEndReason::hangup));
    EXPECT_EQ(log.count("通话诊断 callId=" + callId.left(8)), 1);
    EXPECT_TRUE(log.contains("dir=outgoing reason=hangup dur=42 localCands=2 remoteCands=3 pair=-/- rx=0 tx=0 restarts=0 audio=false"));
    // Ending twice logs nothing more.
    dispatch(CallEvent::MediaFailed{});
    EXPECT_EQ(log.count("通话诊断"), 1);
}

TEST_F(CallCoordinatorFlowTest, IncomingCallRingsAnswersAndBatchesCandidates)
{
    incomingRinging(callA);
    EXPECT_EQ(coordinator->current()->callUUID, QUuid(QStringLiteral("0f0e0d0c-0b0a-0908-0706-050403020100")));
    EXPECT_TRUE(coordinator->isRinging());
    EXPECT_TRUE(sounds->events.contains("play Submarine"));
    EXPECT_EQ(session->sent, (QStringList{"ringing aaaaaaaa"}));
    // The ringtone is played once at the start and again after three seconds, hence a count of
    // two.
    clock->advance(3000);
    EXPECT_EQ(sounds->events.count("play Submarine"), 2);

    await(coordinator->accept());
    EXPECT_FALSE(coordinator->isRinging());
    EXPECT_TRUE(sounds->events.contains("stop Submarine"));
    // The engine is prepared on acceptance, so a call that merely rings has not touched the media.
    EXPECT_EQ(engine().calls, (QStringList{"prepare", "acceptOffer"}));
    EXPECT_EQ(session->sent.last(), "answer aaaaaaaa");

    // Three candidates within 250 ms go out as one signal; a bad one never does.
    engine().onLocalCandidate({QStringLiteral("candidate:1 1 udp 1 10.0.0.1 1 typ host"), QStringLiteral("0"), 0});
    clock->advance(100);
    engine().onLocalCandidate({QStringLiteral("candidate:2 1 udp 1 10.0.0.2 1 typ host"), QStringLiteral("0"), 0});
    engine().onLocalCandidate({QStringLiteral("not a candidate"), QStringLiteral("0"), 0});
    // A missing second field is acceptable as long as the rest is valid, so this one counts
    // towards the three. The entry before it and the one after it are rejected.
    engine().onLocalCandidate({QStringLiteral("candidate:3 1 udp 1 10.0.0.3 1 typ host"), std::nullopt, 0});
    engine().onLocalCandidate({QStringLiteral("candidate:4"), QStringLiteral("0"), 8});
    // The window opened with the first candidate, and 100 + 150 ms completes its 250. Later
    // candidates do not extend it.
    clock->advance(150);
    EXPECT_EQ(session->sent.last(), "candidates aaaaaaaa 3");
    engine().onLocalCandidate({QStringLiteral("candidate:5 1 udp 1 10.0.0.5 1 typ host"), QStringLiteral("0"), 0});
    // The earlier batch is gone, so this candidate opens a window of its own and goes out alone.
    clock->advance(250);
    EXPECT_EQ(session->sent.last(), "candidates aaaaaaaa 1");
}

TEST_F(CallCoordinatorFlowTest, ZeroPacketWarningOnceAfterFiveSeconds)
{
    outgoingActive();
    CallMediaStats silent;
    // The statistics arrive at 4.9 seconds, too early for a warning. The next 100 ms reach the
    // five-second mark, and the warning appears without new statistics; a later silent report does
    // not repeat it.
    clock->advance(4900);
    engine().onStats(silent);
    EXPECT_FALSE(log.contains("警告 通话已连通但未收到对端音频"));
    clock->advance(100);
    EXPECT_EQ(log.count("警告 通话已连通但未收到对端音频"), 1);
    engine().onStats(silent);
    EXPECT_EQ(log.count("警告 通话已连通但未收到对端音频"), 1);
    EXPECT_EQ(coordinator->current()->stats, silent);
}

TEST_F(CallCoordinatorFlowTest, SnapshotFollowsTheCallAndKeepsUserFlagsPerCall)
{
    outgoingActive();
    const int before = currentChanges;
    // Publishing an unchanged state must not notify observers.
    coordinator->publishState();
    EXPECT_EQ(currentChanges, before);

    coordinator->setMuted(true);
    coordinator->setMuted(true);
    // The second identical setMuted call changes nothing, so two calls give one notification.
    EXPECT_EQ(currentChanges, before + 1);
    EXPECT_EQ(engine().muted, true);
    coordinator->toggleSpeaker();
    coordinator->toggleSpeaker();
    coordinator->toggleSpeaker();
    EXPECT_TRUE(coordinator->current()->speakerOn);
    // Three toggles go on, off, on. The generation counts them individually, although the final
    // state equals the one after the first.
    EXPECT_EQ(coordinator->speakerApplyGeneration(), 3);

    engine().onStateChange(CallMediaState::disconnected);
    settle();
    EXPECT_TRUE(coordinator->current()->reconnecting);
    EXPECT_TRUE(coordinator->current()->muted);

    await(coordinator->hangUp());
    EXPECT_TRUE(coordinator->current()->muted);
    // Clearing the ended call empties the snapshot, after which the next call starts with its
    // flags and statistics at their defaults.
    coordinator->machine.call.reset();
    coordinator->publishState();
    EXPECT_FALSE(coordinator->current());

    incomingRinging(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
    EXPECT_FALSE(coordinator->current()->muted);
    EXPECT_FALSE(coordinator->current()->speakerOn);
    EXPECT_FALSE(coordinator->current()->stats);
}

TEST_F(CallCoordinatorFlowTest, AMissingMicrophoneOrSpeakerShowsInTheSnapshotOfThatCallOnly)
{
    // Has to be set before the call starts, since the engine is created during the start and takes
    // these devices with it.
    newEngineAudio = CallAudioDevices{false, true};
    outgoingActive();
    EXPECT_EQ(coordinator->current()->phase, CallPhase::active());
    EXPECT_EQ(coordinator->current()->audio, (CallAudioDevices{false, true}));
    await(coordinator->hangUp());
    EXPECT_EQ(coordinator->current()->audio, (CallAudioDevices{false, true}));
    coordinator->machine.call.reset();
    coordinator->publishState();

    // The next call rings before its media is prepared, then has its own devices.
    newEngineAudio = CallAudioDevices{true, false};
    incomingRinging(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
    // No engine exists while the call rings, so the snapshot shows the default devices and not
    // those of the previous call.
    EXPECT_EQ(coordinator->current()->audio, CallAudioDevices{});
    await(coordinator->accept());
    EXPECT_EQ(coordinator->current()->phase, CallPhase::connecting());
    EXPECT_EQ(coordinator->current()->audio, (CallAudioDevices{true, false}));
}

TEST_F(CallCoordinatorFlowTest, ActivityIsReportedOnChangeOnly)
{
    QList<bool> reported;
    // Registered before the call so that the start is seen. The extra publishState while it rings
    // must not add a second true.
    coordinator->onActivityChange = [&](bool active) { reported.append(active); };
    outgoingRinging();
    coordinator->publishState();
    await(coordinator->hangUp());
    EXPECT_EQ(reported, (QList<bool>{true, false}));
}

TEST_F(CallCoordinatorFlowTest, SimultaneousCallsLogTheAbandonedCallOnce)
{
    // Our call sorts after the peer's, so it gives way.
    dispatch(CallEvent::Start{QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"),
                              QStringLiteral("11111111-1111-1111-1111-111111111111"), peer.hex()});
    const auto ours = engines.last();
    // The two ids are compared as text: aaaaaaaa sorts before bbbbbbbb, so the incoming call wins
    // and ours is cancelled, closed and logged.
    incomingRinging(callA);
    EXPECT_TRUE(ours->closed);
    EXPECT_EQ(coordinator->current()->callId, callA);
    EXPECT_EQ(log.count("通话诊断 callId=bbbbbbbb dir=outgoing reason=cancelled"), 1);
    EXPECT_TRUE(session->sent.contains("hangup bbbbbbbb cancel"));
    // The surviving call is still going on, so the one diagnosis belongs to the abandoned call.
    EXPECT_EQ(log.count("通话诊断"), 1);
}

TEST_F(CallCoordinatorFlowTest, StartCallIsRefusedWhileASnapshotExists)
{
    outgoingRinging();
    await(coordinator->hangUp());
    // The ended call still occupies the coordinator, so this start is ignored and the old id
    // remains.
    await(coordinator->startCall(peer));
    EXPECT_EQ(coordinator->machine.call->callId, callA);
}

TEST_F(CallCoordinatorFlowTest, TonesLogMissingAndUnloadableFiles)
{
    // Removed before the hangup that would play it. The missing sound is logged and no player is
    // left behind, while the call itself ends as usual.
    QFile::remove(soundFolder.filePath(QStringLiteral("CallEnded.wav")));
    outgoingRinging();
    await(coordinator->hangUp());
    EXPECT_TRUE(sounds->events.contains("stop CallRingback"));
    EXPECT_EQ(log.count("通话提示音资源缺失"), 1);
    EXPECT_FALSE(coordinator->tonePlayer().hasPlayer());

    // From here on loading a sound fails even though the file is there, which is logged under a
    // different text from a missing file.
    sounds->failLoads = true;
    coordinator->machine.call.reset();
    const QString second = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    incomingActive(second);
    await(coordinator->handle([&] {
        auto busy = signal(CallSignal::Kind::hangup, second);
        busy.reason = QStringLiteral("busy");
        return busy;
    }()));
    EXPECT_EQ(log.count("通话提示音加载失败"), 1);
}

} // namespace
} // namespace tessarin::test
