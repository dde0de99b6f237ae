/*
 * Holds the state of at most one call and declares the handlers that change it. Events come in
 * through handle, which selects the private overload for the event's type; the overload updates
 * call and returns effects. State depends only on the events and times passed in, so replaying the
 * same sequence gives the same result, and whole machines can be compared with ==.
 */
#pragma once

#include "Tessarin/Calls/CallEffect.h"
#include "Tessarin/Calls/CallEvent.h"
#include "Tessarin/Calls/CallPhase.h"

#include <QDateTime>

#include <map>
#include <optional>

namespace tessarin {

// The pure call reducer: one event and the current time in, the ordered effects out. No clock,
// no input or output; the coordinator performs the effects and feeds results back as events.
class CallStateMachine {
public:
    // An ended record is kept until a new start or an invite with another id replaces it, so late
    // signals for the old call are still recognised.
    struct Call {
        QString callId;
        QString callUUID;
        QString peer;
        CallDirection direction = CallDirection::outgoing;
        CallPhase phase;
        // Set for incoming calls only; Accept needs it and does nothing without it.
        std::optional<QString> inviteSDP;
        // In milliseconds since the epoch, set by the received invite or when the own offer is
        // created.
        std::optional<qint64> expiresAt;
        // The peer device whose answer was taken; answers from its other devices are met with a
        // hangup.
        std::optional<QString> answeringDevice;
        std::optional<QDateTime> connectedAt;
        // When set, it marks the end of the logged talk time, and the disconnected and restart
        // timers act only while it is present.
        std::optional<QDateTime> disconnectedAt;
        // Set once the log effect has been issued, so that it is not issued twice.
        bool logged = false;
        std::optional<QString> inviteDevice;
        bool remoteRinging = false;
        // Set when the ringing hint timer runs out in the outgoing phase without a ringing signal
        // from the peer.
        bool ringingHintExpired = false;
        bool ringbackStarted = false;
        bool remoteDescriptionReady = false;
        std::map<QString, QList<CallICECandidate>> remoteCandidates;
        // Becomes true once the local description has been sent.
        bool localSendOpen = false;
        QList<CallICECandidate> localCandidates;
        qint64 restartSeq = 0;
        std::optional<qint64> awaitingRestartSeq;
        qint64 maxSeenRestartSeq = 0;
        qint64 restarts = 0;

        bool operator==(const Call&) const = default;
    };

    // Buffered remote candidates over all devices, and buffered local candidates, each at most.
    static constexpr qsizetype candidateBufferLimit = 64;

    std::optional<Call> call;
    // While this is false, the restart timer starts no restart.
    bool signalingOnline = true;

    CallEffects handle(const CallEvent& event, const QDateTime& now);

    // Exactly 32 characters 0-9 / a-f.
    static bool isValidCallId(const QString& callId);

    bool operator==(const CallStateMachine&) const = default;

private:
    // A new event type needs its own overload here, or the visit in handle will not compile.
    CallEffects on(const CallEvent::Start& event, const QDateTime& now);
    CallEffects on(const CallEvent::Invite& event, const QDateTime& now);
    CallEffects on(const CallEvent::Answer& event, const QDateTime& now);
    CallEffects on(const CallEvent::RemoteHangup& event, const QDateTime& now);
    CallEffects on(const CallEvent::MediaPrepared& event, const QDateTime& now);
    CallEffects on(const CallEvent::OfferCreated& event, const QDateTime& now);
    CallEffects on(const CallEvent::AnswerCreated& event, const QDateTime& now);
    CallEffects on(const CallEvent::Ringing& event, const QDateTime& now);
    CallEffects on(const CallEvent::Candidates& event, const QDateTime& now);
    CallEffects on(const CallEvent::Negotiate& event, const QDateTime& now);
    CallEffects on(const CallEvent::LocalCandidates& event, const QDateTime& now);
    CallEffects on(const CallEvent::LocalDescriptionSent& event, const QDateTime& now);
    CallEffects on(const CallEvent::RemoteDescriptionApplied& event, const QDateTime& now);
    CallEffects on(const CallEvent::RestartOfferCreated& event, const QDateTime& now);
    CallEffects on(const CallEvent::RestartAnswerCreated& event, const QDateTime& now);
    CallEffects on(const CallEvent::Signaling& event, const QDateTime& now);
    CallEffects on(const CallEvent::Timer& event, const QDateTime& now);
    CallEffects on(const CallEvent::Accept& event, const QDateTime& now);
    CallEffects on(const CallEvent::Decline& event, const QDateTime& now);
    CallEffects on(const CallEvent::HangUp& event, const QDateTime& now);
    CallEffects on(const CallEvent::MediaConnected& event, const QDateTime& now);
    CallEffects on(const CallEvent::MediaInterrupted& event, const QDateTime& now);
    CallEffects on(const CallEvent::MediaFailed& event, const QDateTime& now);

    // A true result also guarantees that call holds a value, so handlers may dereference it
    // afterwards. Events from this device are checked by id alone; received signals go through
    // matchesSignal, so knowing the id is not enough if the sender is not the call's peer.
    bool matches(const QString& callId) const { return call && call->callId == callId; }
    bool matchesSignal(const QString& callId, const QString& peer) const { return matches(callId) && call->peer == peer; }
    CallEffects startIncoming(const CallEvent::Invite& event, const QDateTime& now);
    CallEffects flushRemoteCandidates();
    CallEffects beginRestart();
    // The one end-of-call procedure: teardown, closing tone, hangup to the peer, call log once.
    CallEffects finish(CallEndReason reason, std::optional<QString> outcome, std::optional<QString> hangupReason,
                       const QDateTime& now);
};

} // namespace tessarin
