/*
 * Checks how the call state machine ends a call, for each side and each stage. A test brings the
 * machine to a stage with the fixture's helpers, sends one event and compares the returned
 * effects, which are only data here: nothing is played or sent. Lists are compared in order, so
 * the sequence of teardown, tone, hangup and call log is part of what is tested. Time moves only
 * through advance, which makes the logged durations exact.
 */
#include "ReducerFixture.h"

namespace tessarin::test {
namespace {

using E = CallEffect;
using CallReducerEndingTest = ReducerFixture;

// The stage and the side both matter: the same event gives other reasons and effects before and
// after connecting, and only a caller logs the call.
enum class Reach { callerRinging, callerConnecting, callerActive, calleeRinging, calleeConnecting, calleeActive };

// One row of the table below. An empty tone, hangup or outcome means that the effect must be
// absent, not merely that it goes unchecked.
struct Ending {
    const char* what;
    Reach reach;
    std::function<CallEvent()> cause;
    CallEndReason reason;
    std::optional<CallTone> tone;
    // The reason sent to the peer. It is empty where the peer itself ended the call, and also
    // where an incoming call times out or its media fails while ringing.
    std::optional<const char*> hangup;
    // The outcome in the call log, empty in every callee row. A caller whose call was answered
    // elsewhere logs nothing either.
    std::optional<const char*> outcome;
};

// A hangup from the peer's device1 to no device in particular. The false says that it doesn't come
// from one of our own devices.
CallEvent fromPeer(const char* reason)
{
    return CallEvent::RemoteHangup{callA, peer, device1, false, QString::fromLatin1(reason), std::nullopt, localDevice};
}

TEST_F(CallReducerEndingTest, EveryEndingCause)
{
    using R = CallEndReason;
    // For a caller, a failure is logged as "failed" before the connection and as "completed" after
    // it. An unknown reason such as "whatever" counts as an ordinary remote hangup. An incoming
    // call that ends while ringing plays no tone.
    const Ending endings[] = {
        {"outgoing timer", Reach::callerRinging, [] { return CallEvent::Timer{CallTimer::outgoing, callA}; }, R::noAnswer, CallTone::ended, "timeout", "missed"},
        {"incoming timer", Reach::calleeRinging, [] { return CallEvent::Timer{CallTimer::incoming, callA}; }, R::noAnswer, std::nullopt, std::nullopt, std::nullopt},
        {"connecting timer", Reach::callerConnecting, [] { return CallEvent::Timer{CallTimer::connecting, callA}; }, R::failed, CallTone::ended, "failed", "failed"},
        {"decline", Reach::calleeRinging, [] { return CallEvent::Decline{}; }, R::declined, std::nullopt, "decline", std::nullopt},
        {"caller hangs up early", Reach::callerRinging, [] { return CallEvent::HangUp{}; }, R::cancelled, CallTone::ended, "cancel", "cancelled"},
        {"caller hangs up", Reach::callerActive, [] { return CallEvent::HangUp{}; }, R::hangup, CallTone::ended, "hangup", "completed"},
        {"callee hangs up ringing", Reach::calleeRinging, [] { return CallEvent::HangUp{}; }, R::hangup, std::nullopt, "hangup", std::nullopt},
        {"callee hangs up", Reach::calleeActive, [] { return CallEvent::HangUp{}; }, R::hangup, CallTone::ended, "hangup", std::nullopt},
        {"peer declines", Reach::callerRinging, [] { return fromPeer("decline"); }, R::declined, CallTone::ended, std::nullopt, "declined"},
        {"peer busy", Reach::callerRinging, [] { return fromPeer("busy"); }, R::busy, CallTone::busy, std::nullopt, "busy"},
        {"peer cancels", Reach::calleeRinging, [] { return fromPeer("cancel"); }, R::cancelled, std::nullopt, std::nullopt, std::nullopt},
        {"peer timeout", Reach::callerRinging, [] { return fromPeer("timeout"); }, R::cancelled, CallTone::ended, std::nullopt, "cancelled"},
        {"peer failed early", Reach::callerConnecting, [] { return fromPeer("failed"); }, R::failed, CallTone::ended, std::nullopt, "failed"},
        {"peer failed connected", Reach::callerActive, [] { return fromPeer("failed"); }, R::failed, CallTone::ended, std::nullopt, "completed"},
        {"peer answered elsewhere", Reach::callerRinging, [] { return fromPeer("answeredElsewhere"); }, R::answeredElsewhere, CallTone::ended, std::nullopt, std::nullopt},
        {"peer hangs up early", Reach::callerConnecting, [] { return fromPeer("hangup"); }, R::remoteHangup, CallTone::ended, std::nullopt, "failed"},
        {"peer hangs up", Reach::callerActive, [] { return fromPeer("whatever"); }, R::remoteHangup, CallTone::ended, std::nullopt, "completed"},
        {"media fails ringing out", Reach::callerRinging, [] { return CallEvent::MediaFailed{}; }, R::failed, CallTone::ended, "failed", "failed"},
        {"media fails active", Reach::callerActive, [] { return CallEvent::MediaFailed{}; }, R::failed, CallTone::ended, "failed", "completed"},
        {"media fails ringing in", Reach::calleeRinging, [] { return CallEvent::MediaFailed{}; }, R::failed, std::nullopt, std::nullopt, std::nullopt},
        {"media fails callee connecting", Reach::calleeConnecting, [] { return CallEvent::MediaFailed{}; }, R::failed, CallTone::ended, "failed", std::nullopt},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        // All rows share one fixture, so the ended call of the previous row has to be cleared
        // first.
        machine = {};
        switch (ending.reach) {
        case Reach::callerRinging: callerRinging(); break;
        case Reach::callerConnecting: callerConnecting(); break;
        case Reach::callerActive: callerActive(); break;
        case Reach::calleeRinging: calleeRinging(); break;
        case Reach::calleeConnecting: calleeConnecting(); break;
        case Reach::calleeActive: calleeActive(); break;
        }
        // Not a whole number of seconds on purpose: 7500 ms after connecting must be logged as 7.
        advance(7500);
        // Read from the call because caller and callee stages use different UUIDs, and teardown
        // needs the one in use.
        const QString uuid = call().callUUID;
        CallEffects expected = teardown(ending.reason, uuid);
        if (ending.tone)
            expected.append(E::PlayTone{*ending.tone});
        if (ending.hangup)
            expected.append(E::SendHangup{callA, peer, QString::fromLatin1(*ending.hangup), std::nullopt});
        if (ending.outcome) {
            // A call that never connected has no connection time and is logged with 0 seconds,
            // although the clock has moved here too.
            const qint64 duration = call().connectedAt ? 7 : 0;
            expected.append(E::SendCallLog{callA, peer, QString::fromLatin1(*ending.outcome), duration});
        }
        EXPECT_EQ(send(ending.cause()), expected);
        // The ended call stays in the machine with its reason, which is what lets later events be
        // recognised as too late.
        EXPECT_EQ(call().phase, CallPhase::ended(ending.reason));
        // A second cause finds the call ended.
        EXPECT_EQ(send(CallEvent::HangUp{}), CallEffects{});
        EXPECT_EQ(send(CallEvent::MediaFailed{}), CallEffects{});
    }
}

// The connection breaks after 100 s and the call is given up 30 s later. The log must say 100 and
// not 130, since nobody could talk while it was down.
TEST_F(CallReducerEndingTest, DisconnectedTimerLogsTheDurationUpToTheInterruption)
{
    callerActive();
    advance(100'000);
    send(CallEvent::MediaInterrupted{});
    advance(30'000);
    const CallEffects effects = send(CallEvent::Timer{CallTimer::disconnected, callA});
    ASSERT_FALSE(effects.isEmpty());
    // The call log comes last, directly after the hangup to the peer.
    EXPECT_EQ(effects.last(), CallEffect(E::SendCallLog{callA, peer, QStringLiteral("completed"), 100}));
    EXPECT_EQ(effects[effects.size() - 2], CallEffect(E::SendHangup{callA, peer, QStringLiteral("failed"), std::nullopt}));
}

// The true marks a hangup sent by another device of our own user. While the call rings here,
// "decline" ends it as declined and "hangup" as answered elsewhere, with teardown alone: no tone,
// no hangup to the peer and no log. An active call must survive, because it is this device that
// took it.
TEST_F(CallReducerEndingTest, OwnDeviceHangupsEndOnlyARingingCall)
{
    calleeRinging();
    EXPECT_EQ(send(CallEvent::RemoteHangup{callA, peer, device1, true, QStringLiteral("decline"), std::nullopt, localDevice}),
              teardown(CallEndReason::declined, uuidB));
    machine = {};
    calleeRinging();
    EXPECT_EQ(send(CallEvent::RemoteHangup{callA, peer, device1, true, QStringLiteral("hangup"), std::nullopt, localDevice}),
              teardown(CallEndReason::answeredElsewhere, uuidB));
    machine = {};
    calleeActive();
    EXPECT_EQ(send(CallEvent::RemoteHangup{callA, peer, device1, true, QStringLiteral("hangup"), std::nullopt, localDevice}),
              CallEffects{});
}

// The last two values are the device addressed and our own device. A hangup addressed to device2
// leaves the call ringing here, and one addressed to this device ends it.
TEST_F(CallReducerEndingTest, HangupForAnotherOfOurDevicesIsIgnored)
{
    calleeRinging();
    EXPECT_EQ(send(CallEvent::RemoteHangup{callA, peer, device1, false, QStringLiteral("answeredElsewhere"), device2,
                                           localDevice}),
              CallEffects{});
    EXPECT_EQ(call().phase, CallPhase::incoming());
    EXPECT_EQ(send(CallEvent::RemoteHangup{callA, peer, device1, false, QStringLiteral("cancel"), localDevice, localDevice}),
              teardown(CallEndReason::cancelled, uuidB));
}

// The peer's hangup can cross with our own. The call is already ended and marked as logged by
// then, so the late one must not produce a second log or any other effect.
TEST_F(CallReducerEndingTest, CallLogIsSentOnceEvenAfterAReplacement)
{
    callerRinging();
    const CallEffects first = send(CallEvent::HangUp{});
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const CallEffect& e) { return e.as<E::SendCallLog>() != nullptr; }), 1);
    EXPECT_TRUE(call().logged);
    EXPECT_EQ(send(fromPeer("hangup")), CallEffects{});
}

TEST_F(CallReducerEndingTest, ConnectedDurationTruncatesAndNeverGoesNegative)
{
    callerActive();
    // 61 900 ms is logged as 61 seconds; rounding would give 62.
    advance(61'900);
    const CallEffects effects = send(CallEvent::HangUp{});
    EXPECT_EQ(effects.last(), CallEffect(E::SendCallLog{callA, peer, QStringLiteral("completed"), 61}));

    machine = {};
    callerActive();
    // Sets the interruption 5 s before the connection, as the clock hasn't moved since the call
    // became active. The duration would be -5 and must be logged as 0.
    machine.call->disconnectedAt = now.addSecs(-5);
    EXPECT_EQ(send(CallEvent::HangUp{}).last(), CallEffect(E::SendCallLog{callA, peer, QStringLiteral("completed"), 0}));
}

} // namespace
} // namespace tessarin::test
