/*
 * Carries a call from start or invite up to the connecting phase. Each handler first checks that
 * the event fits the current call, its direction and phase, and returns no effects if it does not;
 * otherwise it updates the record and lists the effects in the order they are to be performed. The
 * outgoing path runs Start, MediaPrepared, OfferCreated, LocalDescriptionSent, Answer; the
 * incoming path runs Invite, Accept, AnswerCreated. Results of effects come back as further
 * events, so a late or repeated one must be harmless.
 */
#include "Tessarin/Calls/CallStateMachine.h"

#include <algorithm>

namespace tessarin {

namespace {
qint64 millisecondsOf(const QDateTime& now)
{
    return now.toMSecsSinceEpoch();
}

CallStateMachine::Call newCall(const QString& callId, const QString& callUUID, const QString& peer,
                               CallDirection direction, CallPhase phase)
{
    CallStateMachine::Call record;
    record.callId = callId;
    record.callUUID = callUUID;
    record.peer = peer;
    record.direction = direction;
    record.phase = phase;
    return record;
}
} // namespace

bool CallStateMachine::isValidCallId(const QString& callId)
{
    if (callId.size() != 32)
        return false;
    // Upper case is refused, so an id has a single spelling. Ids are compared as text, both for
    // equality and for order when two calls collide.
    return std::all_of(callId.begin(), callId.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

CallEffects CallStateMachine::handle(const CallEvent& event, const QDateTime& now)
{
    // Overload resolution picks the handler by event type, so an event type without an overload
    // fails to compile.
    return std::visit([&](const auto& value) { return on(value, now); }, event.value);
}

CallEffects CallStateMachine::on(const CallEvent::Start& event, const QDateTime&)
{
    // An ended call stays in place until something replaces it; a live one blocks the new start.
    if (call && call->phase.isEnded())
        call.reset();
    if (call || !isValidCallId(event.callId))
        return {};
    call = newCall(event.callId, event.callUUID, event.peer, CallDirection::outgoing, CallPhase::outgoing());
    return {CallEffect::ReportOutgoing{}, CallEffect::PrepareMedia{}};
}

CallEffects CallStateMachine::on(const CallEvent::MediaPrepared& event, const QDateTime&)
{
    // Only the caller goes on to an offer here. The called side gets AcceptOffer directly behind
    // PrepareMedia in its own effect list.
    if (!matches(event.callId) || call->direction != CallDirection::outgoing
        || call->phase.kind != CallPhase::Kind::outgoing)
        return {};
    return {CallEffect::CreateOffer{}};
}

CallEffects CallStateMachine::on(const CallEvent::OfferCreated& event, const QDateTime& now)
{
    if (!matches(event.callId) || call->phase.kind != CallPhase::Kind::outgoing)
        return {};
    // The invite's expiry and the local timer cover the same 60 s: at 1,000,000 ms the invite
    // expires at 1,060,000. CallInviteGate subtracts the same 60 s to find the sending time, so
    // the two must change together.
    const qint64 expiresAt = millisecondsOf(now) + 60000;
    call->expiresAt = expiresAt;
    return {CallEffect::SendInvite{event.callId, call->peer, event.sdp, expiresAt},
            CallEffect::StartTimer{CallTimer::outgoing, 60}};
}

CallEffects CallStateMachine::on(const CallEvent::LocalDescriptionSent& event, const QDateTime&)
{
    if (!matches(event.callId) || !call->phase.isLive())
        return {};
    CallEffects effects;
    // Local candidates held until now go out only after the description has been sent. Clearing
    // the list keeps a second event, as after a renegotiation, from sending them again.
    call->localSendOpen = true;
    if (!call->localCandidates.isEmpty()) {
        effects.append(CallEffect::SendCandidates{event.callId, call->peer, call->localCandidates});
        call->localCandidates.clear();
    }
    // The flag makes the ringback start once per call. The 10 s hint timer is pointless if the
    // peer's ringing signal has already come.
    if (call->phase.kind == CallPhase::Kind::outgoing && call->direction == CallDirection::outgoing
        && !call->ringbackStarted) {
        call->ringbackStarted = true;
        effects.append(CallEffect::PlayTone{CallTone::ringback});
        if (!call->remoteRinging)
            effects.append(CallEffect::StartTimer{CallTimer::ringingHint, 10});
    }
    return effects;
}

CallEffects CallStateMachine::on(const CallEvent::Ringing& event, const QDateTime&)
{
    if (!matchesSignal(event.callId, event.peer) || event.fromSelf || call->direction != CallDirection::outgoing
        || call->phase.kind != CallPhase::Kind::outgoing || call->remoteRinging)
        return {};
    call->remoteRinging = true;
    return {CallEffect::CancelTimer{CallTimer::ringingHint}};
}

// Replaces whatever is in call, so callers must have ruled out a live call. The ring time is what
// remains of the invite: an expiry 45,500 ms ahead gives 45.5 s, and a past one gives 0 rather
// than a negative time.
CallEffects CallStateMachine::startIncoming(const CallEvent::Invite& event, const QDateTime& now)
{
    call = newCall(event.callId, event.callUUID, event.peer, CallDirection::incoming, CallPhase::incoming());
    call->inviteSDP = event.sdp;
    call->expiresAt = event.expiresAt;
    call->inviteDevice = event.senderDevice;
    const double seconds = std::max(static_cast<double>(event.expiresAt - millisecondsOf(now)) / 1000.0, 0.0);
    return {CallEffect::ReportIncoming{}, CallEffect::StartRinging{},
            CallEffect::StartTimer{CallTimer::incoming, seconds}, CallEffect::SendRinging{event.callId, event.peer}};
}

CallEffects CallStateMachine::on(const CallEvent::Invite& event, const QDateTime& now)
{
    if (event.fromSelf || !isValidCallId(event.callId) || event.expiresAt <= millisecondsOf(now)
        || event.sdp.isEmpty())
        return {};
    // An ended call is cleared only for a different id. A repeated invite for the call that just
    // ended therefore meets the old record and is ignored by the id comparison further down.
    if (call && call->phase.isEnded() && call->callId != event.callId)
        call.reset();
    if (!call)
        return startIncoming(event, now);
    if (call->callId == event.callId)
        return {};

    // Two users calling each other at once: the call whose id sorts first wins on both sides.
    const bool simultaneous = call->direction == CallDirection::outgoing
        && call->phase.kind == CallPhase::Kind::outgoing && call->peer == event.peer;
    // If this side holds "b…" and receives "a…", it gives up its own call and rings for "a…". The
    // peer, holding "a…" and receiving "b…", keeps its call, so both end up with "a…".
    if (simultaneous) {
        if (!(event.callId < call->callId))
            return {CallEffect::ReportEnded{CallEndReason::cancelled, event.callUUID}};
        // The old call's UUID and id are read before the reset, as startIncoming overwrites the
        // record. Its media is closed before the new call is reported. This path does not use
        // finish, so the abandoned call gets neither a closing tone nor a log entry.
        CallEffects effects{CallEffect::CancelTimer{CallTimer::outgoing}, CallEffect::CancelTimer{CallTimer::ringingHint},
                            CallEffect::StopTone{}, CallEffect::CloseMedia{},
                            CallEffect::ReportEnded{CallEndReason::cancelled, call->callUUID}};
        const QString abandoned = call->callId;
        call.reset();
        effects.append(startIncoming(event, now));
        effects.append(CallEffect::SendHangup{abandoned, event.peer, QStringLiteral("cancel"), std::nullopt});
        return effects;
    }
    // The running call stays untouched; only the new one is turned away.
    return {CallEffect::ReportEnded{CallEndReason::busy, event.callUUID},
            CallEffect::SendHangup{event.callId, event.peer, QStringLiteral("busy"), std::nullopt}};
}

CallEffects CallStateMachine::on(const CallEvent::Accept&, const QDateTime& now)
{
    if (!call || call->direction != CallDirection::incoming || call->phase.kind != CallPhase::Kind::incoming
        || !call->inviteSDP)
        return {};
    // The invite may run out before its timer event arrives; accepting then ends the call as
    // unanswered.
    if (call->expiresAt && *call->expiresAt <= millisecondsOf(now))
        return finish(CallEndReason::noAnswer, std::nullopt, std::nullopt, now);
    call->phase = CallPhase::connecting();
    return {CallEffect::CancelTimer{CallTimer::incoming}, CallEffect::StopRinging{},
            CallEffect::StartTimer{CallTimer::connecting, 20}, CallEffect::PrepareMedia{},
            CallEffect::AcceptOffer{*call->inviteSDP}};
}

CallEffects CallStateMachine::on(const CallEvent::Answer& event, const QDateTime& now)
{
    if (!matchesSignal(event.callId, event.peer) || event.sdp.isEmpty())
        return {};
    // Another device of this user has answered. That ends the call here only while it is still
    // ringing.
    if (event.fromSelf) {
        if (call->direction == CallDirection::incoming && call->phase.kind == CallPhase::Kind::incoming)
            return finish(CallEndReason::answeredElsewhere, std::nullopt, std::nullopt, now);
        return {};
    }
    if (call->direction != CallDirection::outgoing)
        return {};
    // The first answering device wins. This test comes before the phase test so that a second
    // device is still sent away once the call is connecting or active; the hangup names that
    // device, so the winner ignores it.
    if (call->answeringDevice) {
        if (*call->answeringDevice == event.senderDevice)
            return {};
        return {CallEffect::SendHangup{event.callId, event.peer, QStringLiteral("answeredElsewhere"),
                                       event.senderDevice}};
    }
    if (call->phase.kind != CallPhase::Kind::outgoing)
        return {};
    call->answeringDevice = event.senderDevice;
    call->phase = CallPhase::connecting();
    return {CallEffect::StopTone{}, CallEffect::CancelTimer{CallTimer::ringingHint},
            CallEffect::CancelTimer{CallTimer::outgoing}, CallEffect::AcceptAnswer{event.sdp},
            CallEffect::StartTimer{CallTimer::connecting, 20}};
}

CallEffects CallStateMachine::on(const CallEvent::AnswerCreated& event, const QDateTime&)
{
    if (!matches(event.callId) || call->direction != CallDirection::incoming
        || call->phase.kind != CallPhase::Kind::connecting)
        return {};
    // Set before the flush, and the answer is put first in the list, so candidate effects follow
    // it.
    call->remoteDescriptionReady = true;
    CallEffects effects{CallEffect::SendAnswer{event.callId, call->peer, event.sdp}};
    effects.append(flushRemoteCandidates());
    return effects;
}

} // namespace tessarin
