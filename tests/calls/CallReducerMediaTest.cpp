/*
 * Checks how the call state machine handles network candidates and the ICE restarts that repair a
 * broken connection. Candidates are held back in both directions until the description they belong
 * to has been sent or applied, and then go out in one batch. Restarts are numbered, and the number
 * decides whether an offer or answer still counts. Each test sends events in the order a call
 * would produce them and compares the effects returned at every step.
 */
#include "ReducerFixture.h"

namespace tessarin::test {
namespace {

using E = CallEffect;
using CallReducerMediaTest = ReducerFixture;

// Before an answer it is not known which of the peer's devices will take the call, so candidates
// are kept for each device, with one limit of 64 for all of them together.
TEST_F(CallReducerMediaTest, RemoteCandidatesBufferSixtyFourAndKeepOnlyTheAnsweringDevice)
{
    callerRinging();
    send(CallEvent::Candidates{callA, peer, device2, false, candidates(100, 10)});
    send(CallEvent::Candidates{callA, peer, device1, false, candidates(0, 60)});
    qsizetype total = 0;
    for (const auto& [device, list] : call().remoteCandidates)
        total += list.size();
    // device2 came first with 10, so only 54 of the 60 from device1 still fit. What comes later is
    // dropped and nothing older is pushed out.
    EXPECT_EQ(total, 64);
    EXPECT_EQ(send(CallEvent::Candidates{callA, peer, device1, false, candidates(60, 5)}), CallEffects{});

    // The answer settles on device1. Its 54 candidates are released only when the remote
    // description has been applied, and those of device2 are never passed on.
    send(CallEvent::Answer{callA, peer, device1, false, answerSdp});
    EXPECT_EQ(send(CallEvent::RemoteDescriptionApplied{callA}), (CallEffects{E::AddRemoteCandidates{candidates(0, 54)}}));
    EXPECT_TRUE(call().remoteCandidates.empty());
    // Ready: candidates of the answering device go straight through, others are dropped.
    EXPECT_EQ(send(CallEvent::Candidates{callA, peer, device1, false, candidates(70, 2)}),
              (CallEffects{E::AddRemoteCandidates{candidates(70, 2)}}));
    EXPECT_EQ(send(CallEvent::Candidates{callA, peer, device2, false, candidates(80, 2)}), CallEffects{});
}

TEST_F(CallReducerMediaTest, LocalCandidatesWaitForTheInviteAndGoOutBeforeTheRingback)
{
    send(CallEvent::Start{callA, uuidA, peer});
    send(CallEvent::MediaPrepared{callA});
    send(CallEvent::LocalCandidates{callA, candidates(0, 40)});
    send(CallEvent::LocalCandidates{callA, candidates(40, 40)});
    // 40 and 40 make 80, of which the first 64 are kept.
    EXPECT_EQ(call().localCandidates.size(), 64);
    send(CallEvent::OfferCreated{callA, offerSdp});
    // Sending the invite opens the way for our own candidates: the stored ones leave in one batch,
    // and later ones go out as they are found.
    EXPECT_EQ(send(CallEvent::LocalDescriptionSent{callA}),
              (CallEffects{E::SendCandidates{callA, peer, candidates(0, 64)}, E::PlayTone{CallTone::ringback},
                           E::StartTimer{CallTimer::ringingHint, 10}}));
    EXPECT_EQ(send(CallEvent::LocalCandidates{callA, candidates(90, 1)}),
              (CallEffects{E::SendCandidates{callA, peer, candidates(90, 1)}}));
}

// Follows one restart from the interruption to the new connection, as seen by the caller, who is
// the side that starts it.
TEST_F(CallReducerMediaTest, OneRestartEndToEnd)
{
    // Caller side.
    callerActive();
    advance(1000);
    // Two timers run side by side: after 30 s the call is given up, and after 2 s a restart is
    // tried. A repeated interruption must not start them again, or the 30 s would never run out.
    EXPECT_EQ(send(CallEvent::MediaInterrupted{}),
              (CallEffects{E::StartTimer{CallTimer::disconnected, 30}, E::StartTimer{CallTimer::restart, 2}}));
    EXPECT_EQ(send(CallEvent::MediaInterrupted{}), CallEffects{});
    advance(2000);
    // The restart gets number 1, and the same timer is set again, now to 10 s, to try once more if
    // this attempt brings nothing.
    EXPECT_EQ(send(CallEvent::Timer{CallTimer::restart, callA}),
              (CallEffects{E::StartRestart{1}, E::StartTimer{CallTimer::restart, 10}}));
    EXPECT_EQ(call().awaitingRestartSeq, 1);
    // Sending is closed again because new candidates belong to the restart offer. They are held
    // until that offer has gone out, as with the first invite.
    EXPECT_FALSE(call().localSendOpen);
    EXPECT_EQ(call().restarts, 1);
    EXPECT_EQ(send(CallEvent::LocalCandidates{callA, candidates(0, 2)}), CallEffects{});
    EXPECT_EQ(send(CallEvent::RestartOfferCreated{callA, 1, offerSdp}),
              (CallEffects{E::SendNegotiate{callA, peer, offerSdp, QStringLiteral("offer"), 1}}));
    EXPECT_EQ(send(CallEvent::LocalDescriptionSent{callA}), (CallEffects{E::SendCandidates{callA, peer, candidates(0, 2)}}));
    // The callee's new candidates wait for the restart answer although the description was ready.
    EXPECT_EQ(send(CallEvent::Candidates{callA, peer, device1, false, candidates(10, 3)}), CallEffects{});
    // Only the device that answered the call may answer the restart, so the same message from
    // device2 does nothing.
    EXPECT_EQ(send(CallEvent::Negotiate{callA, peer, device2, false, answerSdp, QStringLiteral("answer"), 1}), CallEffects{});
    EXPECT_EQ(send(CallEvent::Negotiate{callA, peer, device1, false, answerSdp, QStringLiteral("answer"), 1}),
              (CallEffects{E::AcceptRestartAnswer{answerSdp}}));
    EXPECT_EQ(send(CallEvent::RemoteDescriptionApplied{callA}), (CallEffects{E::AddRemoteCandidates{candidates(10, 3)}}));
    EXPECT_FALSE(call().awaitingRestartSeq);
    EXPECT_EQ(send(CallEvent::MediaConnected{}),
              (CallEffects{E::CancelTimer{CallTimer::disconnected}, E::CancelTimer{CallTimer::restart}}));
    // With the interruption cleared, the call's duration is again counted to its real end.
    EXPECT_FALSE(call().disconnectedAt);
    EXPECT_EQ(send(CallEvent::MediaConnected{}), CallEffects{});
}

// The callee starts only the 30 s timer and no restart of its own, since that is the caller's
// part; if both sides made offers, they could collide.
TEST_F(CallReducerMediaTest, CalleeAcceptsOnlyNewerRestartOffersFromTheInvitingDevice)
{
    calleeActive();
    EXPECT_EQ(send(CallEvent::MediaInterrupted{}), (CallEffects{E::StartTimer{CallTimer::disconnected, 30}}));
    const auto offer = [&](const QString& device, qint64 seq) {
        return send(CallEvent::Negotiate{callA, peer, device, false, offerSdp, QStringLiteral("offer"), seq});
    };
    EXPECT_EQ(offer(device2, 1), CallEffects{});
    EXPECT_EQ(offer(device1, 1), (CallEffects{E::AcceptRestartOffer{offerSdp, 1}}));
    EXPECT_EQ(call().maxSeenRestartSeq, 1);
    EXPECT_EQ(call().restarts, 1);
    EXPECT_FALSE(call().localSendOpen);
    // Number 1 has already been seen, so a repeated offer is ignored. Numbers may skip, as the 3
    // below shows: an offer only has to be higher than the last one.
    EXPECT_EQ(offer(device1, 1), CallEffects{});
    EXPECT_EQ(send(CallEvent::RestartAnswerCreated{callA, 1, answerSdp}),
              (CallEffects{E::SendNegotiate{callA, peer, answerSdp, QStringLiteral("answer"), 1}}));
    EXPECT_EQ(offer(device1, 3), (CallEffects{E::AcceptRestartOffer{offerSdp, 3}}));
    // The answer to an overtaken offer is not sent.
    EXPECT_EQ(send(CallEvent::RestartAnswerCreated{callA, 1, answerSdp}), CallEffects{});
    // Restart events from our own devices are ignored.
    EXPECT_EQ(send(CallEvent::Negotiate{callA, peer, device1, true, offerSdp, QStringLiteral("offer"), 9}), CallEffects{});
}

// A restart needs signalling to carry its offer. If the timer fires while signalling is down, the
// restart is remembered and begins as soon as signalling returns.
TEST_F(CallReducerMediaTest, RestartsWaitForSignallingAndFollowEachOther)
{
    callerActive();
    send(CallEvent::MediaInterrupted{});
    EXPECT_EQ(send(CallEvent::Signaling{false}), CallEffects{});
    EXPECT_EQ(send(CallEvent::Timer{CallTimer::restart, callA}), CallEffects{});
    EXPECT_EQ(send(CallEvent::Signaling{true}), (CallEffects{E::StartRestart{1}, E::StartTimer{CallTimer::restart, 10}}));
    // The remembered restart has been used up, so a second report of working signalling must not
    // start another.
    EXPECT_EQ(send(CallEvent::Signaling{true}), CallEffects{});
    // No answer came within the 10 s, so a new restart replaces the first. The callee accepts only
    // higher numbers, which is why it gets number 2.
    EXPECT_EQ(send(CallEvent::Timer{CallTimer::restart, callA}),
              (CallEffects{E::StartRestart{2}, E::StartTimer{CallTimer::restart, 10}}));
    // A late offer and answer for restart 1 no longer match.
    EXPECT_EQ(send(CallEvent::RestartOfferCreated{callA, 1, offerSdp}), CallEffects{});
    EXPECT_EQ(send(CallEvent::Negotiate{callA, peer, device1, false, answerSdp, QStringLiteral("answer"), 1}), CallEffects{});
    EXPECT_EQ(call().restarts, 2);
}

// The whole machine is compared, so not even a field without a visible effect, such as the time of
// the interruption, may change while the call is still connecting.
TEST_F(CallReducerMediaTest, InterruptionOutsideActiveChangesNothing)
{
    callerConnecting();
    const auto before = machine;
    EXPECT_EQ(send(CallEvent::MediaInterrupted{}), CallEffects{});
    EXPECT_EQ(send(CallEvent::Timer{CallTimer::disconnected, callA}), CallEffects{});
    EXPECT_EQ(machine, before);
}

} // namespace
} // namespace tessarin::test
