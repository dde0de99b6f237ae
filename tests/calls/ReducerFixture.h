/*
 * Drives CallStateMachine directly, with no coordinator, engine or network. Events go in through
 * send together with the fixture's own time, and the returned effects are what a test compares.
 * The phase helpers build on one another, from ringing through connecting to active, and drop the
 * effects of their steps, so a test sees just those of the event it sends next.
 */
#pragma once

#include "CallTestPrinting.h"

#include "Tessarin/Calls/CallStateMachine.h"

#include <gtest/gtest.h>

namespace tessarin::test {

inline const QString callA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
inline const QString callB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
inline const QString callC = QStringLiteral("cccccccccccccccccccccccccccccccc");
inline const QString uuidA = QStringLiteral("11111111-1111-1111-1111-111111111111");
inline const QString uuidB = QStringLiteral("22222222-2222-2222-2222-222222222222");
inline const QString peer = QStringLiteral("0123456789abcdef0123456789abcdef");
inline const QString otherPeer = QStringLiteral("fedcba9876543210fedcba9876543210");
inline const QString device1 = QStringLiteral("d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1");
inline const QString device2 = QStringLiteral("d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2");
inline const QString localDevice = QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee");
inline const QString offerSdp = QStringLiteral("v=0 offer");
inline const QString answerSdp = QStringLiteral("v=0 answer");

// The number shows in both the foundation and the port, so each candidate can be told apart:
// candidate(3) has foundation 3 and port 5003.
inline CallICECandidate candidate(int n)
{
    return {QStringLiteral("candidate:%1 1 udp 1 127.0.0.1 %2 typ host").arg(n).arg(5000 + n), QStringLiteral("0"), 0};
}

// Numbers run upward from the first: candidates(2, 3) gives 2, 3 and 4, and a count of 0 gives an
// empty list.
inline QList<CallICECandidate> candidates(int from, int count)
{
    QList<CallICECandidate> list;
    for (int i = 0; i < count; ++i)
        list.append(candidate(from + i));
    return list;
}

// A reducer with a clock the test moves, and steps that bring a call to a given phase.
class ReducerFixture : public ::testing::Test {
public:
    CallStateMachine machine;
    // A fixed start, so that times and expiries are the same in each run; only advance moves it.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);

    CallEffects send(const CallEvent& event) { return machine.handle(event, now); }
    void advance(qint64 ms) { now = now.addMSecs(ms); }
    qint64 nowMs() const { return now.toMSecsSinceEpoch(); }
    // Needs a call in the machine: machine.call is dereferenced without a check.
    const CallStateMachine::Call& call() const { return *machine.call; }

    // Expiry is counted from the fixture's time at this moment, so an advance beyond lifetimeMs
    // before sending makes the invite stale. It carries uuidB, while an outgoing call from
    // callerRinging carries uuidA.
    CallEvent::Invite invite(const QString& id = callA, const QString& from = peer, qint64 lifetimeMs = 60000)
    {
        return {id, uuidB, from, device1, false, offerSdp, nowMs() + lifetimeMs};
    }

    // Caller: invite sent and ringback playing.
    void callerRinging(const QString& id = callA)
    {
        send(CallEvent::Start{id, uuidA, peer});
        send(CallEvent::MediaPrepared{id});
        send(CallEvent::OfferCreated{id, offerSdp});
        send(CallEvent::LocalDescriptionSent{id});
    }
    void callerConnecting(const QString& id = callA)
    {
        callerRinging(id);
        // The answer comes from peer on device1, the same peer that callerRinging called.
        send(CallEvent::Answer{id, peer, device1, false, answerSdp});
        send(CallEvent::RemoteDescriptionApplied{id});
    }
    void callerActive(const QString& id = callA)
    {
        callerConnecting(id);
        send(CallEvent::MediaConnected{});
    }
    void calleeRinging(const QString& id = callA) { send(invite(id)); }
    void calleeConnecting(const QString& id = callA)
    {
        calleeRinging(id);
        // Accept names no call, so it applies to the one ringing; the events that follow carry the
        // id.
        send(CallEvent::Accept{});
        send(CallEvent::AnswerCreated{id, answerSdp});
        send(CallEvent::LocalDescriptionSent{id});
    }
    void calleeActive(const QString& id = callA)
    {
        calleeConnecting(id);
        send(CallEvent::MediaConnected{});
    }
};

// The ten effects every ending starts with.
inline CallEffects teardown(CallEndReason reason, const QString& uuid)
{
    // The order is part of the expectation. All six timers are cancelled whatever the phase was,
    // and only the last effect depends on the arguments.
    return {CallEffect::StopTone{},
            CallEffect::CancelTimer{CallTimer::outgoing},
            CallEffect::CancelTimer{CallTimer::incoming},
            CallEffect::CancelTimer{CallTimer::connecting},
            CallEffect::CancelTimer{CallTimer::disconnected},
            CallEffect::CancelTimer{CallTimer::ringingHint},
            CallEffect::CancelTimer{CallTimer::restart},
            CallEffect::StopRinging{},
            CallEffect::CloseMedia{},
            CallEffect::ReportEnded{reason, uuid}};
}

} // namespace tessarin::test
