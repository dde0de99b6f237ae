/*
 * Sends events to the call state machine and compares the effects each one returns, covering call
 * setup from both sides up to connected media. The tests share the fixture's machine, so a send
 * builds on the state left by the ones before it, and helpers such as callerRinging bring it to a
 * starting phase. Where an event must be ignored, a copy of the machine is often compared too,
 * because an empty effect list alone would not show a changed field. Some cases use a machine of
 * their own to start with no call.
 */
#include "ReducerFixture.h"

namespace tessarin::test {
namespace {

using E = CallEffect;
using CallReducerSetupTest = ReducerFixture;

// Each event answers the effects before it: prepared media leads to the offer, the created offer
// to the invite, the sent description to ringback. The steps cannot be reordered.
TEST_F(CallReducerSetupTest, CallerHappyPath)
{
    EXPECT_EQ(send(CallEvent::Start{callA, uuidA, peer}), (CallEffects{E::ReportOutgoing{}, E::PrepareMedia{}}));
    EXPECT_EQ(send(CallEvent::MediaPrepared{callA}), (CallEffects{E::CreateOffer{}}));
    // The expiry sent to the peer and the 60 second outgoing timer describe the same deadline, one
    // in absolute milliseconds and the other in seconds.
    const qint64 expiresAt = nowMs() + 60000;
    EXPECT_EQ(send(CallEvent::OfferCreated{callA, offerSdp}),
              (CallEffects{E::SendInvite{callA, peer, offerSdp, expiresAt}, E::StartTimer{CallTimer::outgoing, 60}}));
    EXPECT_EQ(call().expiresAt, expiresAt);
    // Ringback starts once our description is out, without waiting for the peer. The Ringing event
    // that follows only cancels the hint timer and returns no StopTone, so the tone goes on until
    // the answer.
    EXPECT_EQ(send(CallEvent::LocalDescriptionSent{callA}),
              (CallEffects{E::PlayTone{CallTone::ringback}, E::StartTimer{CallTimer::ringingHint, 10}}));
    EXPECT_EQ(send(CallEvent::Ringing{callA, peer, device1, false}), (CallEffects{E::CancelTimer{CallTimer::ringingHint}}));
    // The answer swaps the outgoing timer for a 20 second connecting one, so the wait for media
    // has a deadline of its own.
    EXPECT_EQ(send(CallEvent::Answer{callA, peer, device1, false, answerSdp}),
              (CallEffects{E::StopTone{}, E::CancelTimer{CallTimer::ringingHint}, E::CancelTimer{CallTimer::outgoing},
                           E::AcceptAnswer{answerSdp}, E::StartTimer{CallTimer::connecting, 20}}));
    EXPECT_EQ(call().phase, CallPhase::connecting());
    // Applying the remote description has no effects; the call becomes active only on
    // MediaConnected.
    EXPECT_EQ(send(CallEvent::RemoteDescriptionApplied{callA}), CallEffects{});
    EXPECT_EQ(send(CallEvent::MediaConnected{}),
              (CallEffects{E::CancelTimer{CallTimer::connecting}, E::ReportOutgoingConnected{}, E::StopTone{},
                           E::EnableCallAudio{}}));
    EXPECT_EQ(call().phase, CallPhase::active());
    EXPECT_EQ(call().connectedAt, now);
}

TEST_F(CallReducerSetupTest, CalleeHappyPath)
{
    // An invite with 30000 ms left gives a 30 second incoming timer, so the ring time follows the
    // invite's remaining life.
    EXPECT_EQ(send(invite(callA, peer, 30000)),
              (CallEffects{E::ReportIncoming{}, E::StartRinging{}, E::StartTimer{CallTimer::incoming, 30},
                           E::SendRinging{callA, peer}}));
    EXPECT_EQ(call().inviteDevice, device1);
    EXPECT_EQ(send(CallEvent::Accept{}),
              (CallEffects{E::CancelTimer{CallTimer::incoming}, E::StopRinging{}, E::StartTimer{CallTimer::connecting, 20},
                           E::PrepareMedia{}, E::AcceptOffer{offerSdp}}));
    // Remote candidates that arrive before our answer exists are held. AnswerCreated releases
    // them, after the SendAnswer effect.
    EXPECT_EQ(send(CallEvent::Candidates{callA, peer, device1, false, candidates(0, 2)}), CallEffects{});
    EXPECT_EQ(send(CallEvent::AnswerCreated{callA, answerSdp}),
              (CallEffects{E::SendAnswer{callA, peer, answerSdp}, E::AddRemoteCandidates{candidates(0, 2)}}));
    // The same holding applies to our own candidates: they go out only after LocalDescriptionSent,
    // so the peer does not get them ahead of the answer they belong to.
    EXPECT_EQ(send(CallEvent::LocalCandidates{callA, candidates(10, 1)}), CallEffects{});
    EXPECT_EQ(send(CallEvent::LocalDescriptionSent{callA}), (CallEffects{E::SendCandidates{callA, peer, candidates(10, 1)}}));
    EXPECT_EQ(send(CallEvent::MediaConnected{}),
              (CallEffects{E::CancelTimer{CallTimer::connecting}, E::ReportOutgoingConnected{}, E::StopTone{},
                           E::EnableCallAudio{}}));
}

// Only an ended record may be replaced. The first Start leaves the machine equal to its copy,
// while the one after HangUp takes over with callB.
TEST_F(CallReducerSetupTest, StartIsIgnoredDuringACallAndReplacesAnEndedOne)
{
    callerRinging(callA);
    const auto before = machine;
    EXPECT_EQ(send(CallEvent::Start{callB, uuidB, peer}), CallEffects{});
    EXPECT_EQ(machine, before);

    send(CallEvent::HangUp{});
    EXPECT_EQ(send(CallEvent::Start{callB, uuidB, otherPeer}), (CallEffects{E::ReportOutgoing{}, E::PrepareMedia{}}));
    EXPECT_EQ(call().callId, callB);

    // An invalid id still discards the ended record.
    send(CallEvent::HangUp{});
    EXPECT_EQ(send(CallEvent::Start{QStringLiteral("BAD"), uuidA, peer}), CallEffects{});
    EXPECT_FALSE(machine.call);
}

TEST_F(CallReducerSetupTest, InvitesThatAreIgnored)
{
    struct Case {
        const char* what;
        CallEvent::Invite event;
    };
    // Each case breaks one condition. The bad id has the right length but upper-case letters, and
    // "expires now" fixes the boundary: an invite whose expiry equals the current time is already
    // dead.
    const Case cases[] = {
        {"from own device", {callA, uuidB, peer, device1, true, offerSdp, nowMs() + 60000}},
        {"bad call id", {QStringLiteral("A").repeated(32), uuidB, peer, device1, false, offerSdp, nowMs() + 60000}},
        {"expires now", {callA, uuidB, peer, device1, false, offerSdp, nowMs()}},
        {"expired", {callA, uuidB, peer, device1, false, offerSdp, nowMs() - 1}},
        {"no description", {callA, uuidB, peer, device1, false, QString(), nowMs() + 60000}},
    };
    for (const Case& c : cases) {
        // A new machine for each case keeps a wrongly accepted invite from changing how the later
        // cases are treated.
        CallStateMachine fresh;
        EXPECT_EQ(fresh.handle(c.event, now), CallEffects{}) << c.what;
        EXPECT_FALSE(fresh.call) << c.what;
    }
}

// The ended record keeps its id, so a repeat of a declined invite cannot ring again. An invite
// with a new id gets the usual four effects of an incoming call.
TEST_F(CallReducerSetupTest, RepeatedInviteIsIgnoredAlsoAfterTheCallEnded)
{
    calleeRinging(callA);
    EXPECT_EQ(send(invite(callA)), CallEffects{});
    send(CallEvent::Decline{});
    const auto ended = machine;
    EXPECT_EQ(send(invite(callA)), CallEffects{});
    EXPECT_EQ(machine, ended);
    // Another id replaces the ended record.
    EXPECT_EQ(send(invite(callB)).size(), 4);
    EXPECT_EQ(call().callId, callB);
}

TEST_F(CallReducerSetupTest, AcceptAfterTheInviteExpiredEndsNoAnswer)
{
    calleeRinging(callA);
    advance(60000);
    // Accept itself notices that the invite has run out, without waiting for the incoming timer's
    // event, and tears the call down instead of connecting.
    EXPECT_EQ(send(CallEvent::Accept{}), teardown(CallEndReason::noAnswer, uuidB));
    EXPECT_EQ(call().phase, CallPhase::ended(CallEndReason::noAnswer));
}

TEST_F(CallReducerSetupTest, SimultaneousCallsYieldToTheSmallerId)
{
    // Our call B meets the peer's call A: A sorts first, so we give way.
    callerRinging(callB);
    // Our call B is torn down completely before A is reported as incoming, and the cancel for B
    // goes to the peer last. The two calls never overlap in the reported effects.
    CallEffects expected{E::CancelTimer{CallTimer::outgoing}, E::CancelTimer{CallTimer::ringingHint}, E::StopTone{},
                         E::CloseMedia{}, E::ReportEnded{CallEndReason::cancelled, uuidA},
                         E::ReportIncoming{}, E::StartRinging{}, E::StartTimer{CallTimer::incoming, 60},
                         E::SendRinging{callA, peer}, E::SendHangup{callB, peer, QStringLiteral("cancel"), std::nullopt}};
    EXPECT_EQ(send(invite(callA)), expected);
    EXPECT_EQ(call().callId, callA);
    EXPECT_EQ(call().direction, CallDirection::incoming);
    EXPECT_FALSE(call().logged);

    // The other side keeps its call A and only reports our invite B.
    CallStateMachine other;
    // This machine plays the peer. Both sides compare the same two ids, so they settle on A
    // without a further message, and this side sends no hangup.
    other.handle(CallEvent::Start{callA, uuidA, peer}, now);
    const auto keep = other;
    EXPECT_EQ(other.handle(CallEvent::Invite{callB, uuidB, peer, device1, false, offerSdp, nowMs() + 60000}, now),
              (CallEffects{E::ReportEnded{CallEndReason::cancelled, uuidB}}));
    EXPECT_EQ(other, keep);
}

TEST_F(CallReducerSetupTest, ThirdPartyInviteDuringAnyLiveCallIsBusy)
{
    const std::function<void(ReducerFixture&)> phases[] = {
        [](ReducerFixture& f) { f.callerRinging(); },  [](ReducerFixture& f) { f.callerConnecting(); },
        [](ReducerFixture& f) { f.callerActive(); },   [](ReducerFixture& f) { f.calleeRinging(); },
        [](ReducerFixture& f) { f.calleeConnecting(); }, [](ReducerFixture& f) { f.calleeActive(); },
    };
    for (const auto& reach : phases) {
        // The helpers build a call from nothing, and a Start during a live call would be ignored,
        // so the machine is emptied first.
        machine = {};
        reach(*this);
        const auto before = machine;
        // The busy reply names the caller's own callC and otherPeer, and the live call stays
        // exactly as it was.
        EXPECT_EQ(send(CallEvent::Invite{callC, uuidB, otherPeer, device2, false, offerSdp, nowMs() + 60000}),
                  (CallEffects{E::ReportEnded{CallEndReason::busy, uuidB},
                               E::SendHangup{callC, otherPeer, QStringLiteral("busy"), std::nullopt}}));
        EXPECT_EQ(machine, before);
    }
}

TEST_F(CallReducerSetupTest, SecondAnsweringDeviceIsToldAnsweredElsewhere)
{
    callerConnecting();
    // The first answer fixes the answering device. The hangup is aimed at device2 alone, so
    // device1, which holds the call under the same id, is not told to stop.
    EXPECT_EQ(send(CallEvent::Answer{callA, peer, device2, false, answerSdp}),
              (CallEffects{E::SendHangup{callA, peer, QStringLiteral("answeredElsewhere"), device2}}));
    EXPECT_EQ(send(CallEvent::Answer{callA, peer, device1, false, answerSdp}), CallEffects{});
    EXPECT_EQ(call().answeringDevice, device1);
    // Also after the call ended.
    send(CallEvent::HangUp{});
    EXPECT_EQ(send(CallEvent::Answer{callA, peer, device2, false, answerSdp}).size(), 1);
}

TEST_F(CallReducerSetupTest, OwnOtherDeviceAnsweringEndsTheRingingHere)
{
    calleeRinging();
    EXPECT_EQ(send(CallEvent::Answer{callA, peer, localDevice, true, answerSdp}),
              teardown(CallEndReason::answeredElsewhere, uuidB));
}

TEST_F(CallReducerSetupTest, LateRingingAfterTheHintExpired)
{
    callerRinging();
    // The hint timer only sets a flag. A later Ringing still counts and does not clear it, and it
    // returns CancelTimer for a timer that has already fired, so whoever carries out that effect
    // must accept this.
    EXPECT_EQ(send(CallEvent::Timer{CallTimer::ringingHint, callA}), CallEffects{});
    EXPECT_TRUE(call().ringingHintExpired);
    EXPECT_EQ(send(CallEvent::Ringing{callA, peer, device1, false}), (CallEffects{E::CancelTimer{CallTimer::ringingHint}}));
    EXPECT_TRUE(call().remoteRinging);
    EXPECT_TRUE(call().ringingHintExpired);
}

TEST_F(CallReducerSetupTest, RingbackStartsOnce)
{
    callerRinging();
    // callerRinging has already passed the first LocalDescriptionSent, so a repeat must start
    // neither the tone nor the hint timer again.
    EXPECT_EQ(send(CallEvent::LocalDescriptionSent{callA}), CallEffects{});
}

TEST_F(CallReducerSetupTest, SignalsFromAnotherPeerOrCallAreIgnored)
{
    callerRinging();
    const auto before = machine;
    // Near misses for an outgoing call: wrong peer, wrong call, an empty description, a ringing
    // sent by ourselves, and Accept or Decline, which need an incoming call.
    const CallEvent events[] = {
        CallEvent::Answer{callA, otherPeer, device1, false, answerSdp},
        CallEvent::Answer{callB, peer, device1, false, answerSdp},
        CallEvent::Answer{callA, peer, device1, false, QString()},
        CallEvent::Ringing{callA, otherPeer, device1, false},
        CallEvent::Ringing{callA, peer, device1, true},
        CallEvent::RemoteHangup{callA, otherPeer, device1, false, QStringLiteral("hangup"), std::nullopt, localDevice},
        CallEvent::MediaPrepared{callB},
        CallEvent::Accept{},
        CallEvent::Decline{},
    };
    for (const CallEvent& event : events) {
        EXPECT_EQ(send(event), CallEffects{}) << describe(event).toStdString();
        // One copy serves the whole loop because no event may change the machine; after a first
        // change the later comparisons would fail too.
        EXPECT_EQ(machine, before);
    }
}

} // namespace
} // namespace tessarin::test
