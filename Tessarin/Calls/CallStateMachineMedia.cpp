// The reducer's candidate exchange, media state and ICE restarts.
#include "Tessarin/Calls/CallStateMachine.h"

namespace tessarin {

// Candidates found on this side go out at once while localSendOpen is set; until then, and again
// during an ICE restart, they wait in localCandidates in the order they were found.
CallEffects CallStateMachine::on(const CallEvent::LocalCandidates& event, const QDateTime&)
{
    if (!matches(event.callId) || event.cands.isEmpty() || !call->phase.isLive())
        return {};
    if (call->localSendOpen)
        return {CallEffect::SendCandidates{event.callId, call->peer, event.cands}};
    // With room for 2 more, a batch of 5 keeps its first 2 and drops the other 3. A full buffer
    // gives room 0, so the append adds nothing.
    const qsizetype room = std::max<qsizetype>(0, candidateBufferLimit - call->localCandidates.size());
    call->localCandidates.append(event.cands.mid(0, std::min(room, event.cands.size())));
    return {};
}

CallEffects CallStateMachine::on(const CallEvent::Candidates& event, const QDateTime&)
{
    if (!matchesSignal(event.callId, event.peer) || event.fromSelf || event.cands.isEmpty()
        || !call->phase.isLive())
        return {};
    // The caller cannot know which of the peer's devices will answer. Until answeringDevice is
    // set, candidates from any of them are buffered under their sender; afterwards those from
    // other devices are ignored.
    if (call->direction == CallDirection::outgoing) {
        if (call->answeringDevice) {
            if (*call->answeringDevice != event.senderDevice)
                return {};
            // While a restart answer is awaited, candidates may already belong to the new ICE
            // session, so they are buffered even though the earlier description is in place.
            if (call->remoteDescriptionReady && !call->awaitingRestartSeq)
                return {CallEffect::AddRemoteCandidates{event.cands}};
        }
    } else {
        // An incoming call has a single valid source from the start, the device that sent the
        // invite.
        if (!call->inviteDevice || *call->inviteDevice != event.senderDevice)
            return {};
        if (call->remoteDescriptionReady)
            return {CallEffect::AddRemoteCandidates{event.cands}};
    }
    // The limit covers all devices' buffers together, so several ringing devices share one
    // allowance instead of getting one each.
    qsizetype total = 0;
    for (const auto& [device, buffered] : call->remoteCandidates)
        total += buffered.size();
    if (total >= candidateBufferLimit)
        return {};
    call->remoteCandidates[event.senderDevice].append(
        event.cands.mid(0, std::min(candidateBufferLimit - total, event.cands.size())));
    return {};
}

// Returns the candidates of the one device this call talks to and discards the other devices'
// buffers. They are discarded even when that device is not set yet, so call this only after it has
// been chosen.
CallEffects CallStateMachine::flushRemoteCandidates()
{
    if (!call)
        return {};
    const std::optional<QString>& key =
        call->direction == CallDirection::incoming ? call->inviteDevice : call->answeringDevice;
    // A copy, so it stays intact when the map is cleared below.
    QList<CallICECandidate> list;
    if (key) {
        const auto it = call->remoteCandidates.find(*key);
        if (it != call->remoteCandidates.end())
            list = it->second;
    }
    call->remoteCandidates.clear();
    if (list.isEmpty())
        return {};
    return {CallEffect::AddRemoteCandidates{list}};
}

// Ends the wait for the first answer as well as for a restart answer. Both fields change before
// the flush, so later candidates from the answering device bypass the buffer.
CallEffects CallStateMachine::on(const CallEvent::RemoteDescriptionApplied& event, const QDateTime&)
{
    if (!matches(event.callId) || call->direction != CallDirection::outgoing || !call->phase.isLive())
        return {};
    call->awaitingRestartSeq.reset();
    call->remoteDescriptionReady = true;
    return flushRemoteCandidates();
}

CallEffects CallStateMachine::on(const CallEvent::MediaConnected&, const QDateTime& now)
{
    if (!call)
        return {};
    // The first connection makes the call active and records its start; a later event, when the
    // phase is already active, can only end an interruption.
    if (call->phase.kind == CallPhase::Kind::connecting) {
        call->phase = CallPhase::active();
        call->connectedAt = now;
        return {CallEffect::CancelTimer{CallTimer::connecting}, CallEffect::ReportOutgoingConnected{},
                CallEffect::StopTone{}, CallEffect::EnableCallAudio{}};
    }
    if (call->phase.kind == CallPhase::Kind::active && call->disconnectedAt) {
        call->disconnectedAt.reset();
        return {CallEffect::CancelTimer{CallTimer::disconnected}, CallEffect::CancelTimer{CallTimer::restart}};
    }
    return {};
}

// Acts once per interruption: while disconnectedAt is set, repeated events neither move that time
// nor start the timers again. Only the outgoing side gets a restart timer, matching Negotiate,
// where only the incoming side accepts offers, so the two ends never both offer.
CallEffects CallStateMachine::on(const CallEvent::MediaInterrupted&, const QDateTime& now)
{
    if (!call || call->phase.kind != CallPhase::Kind::active || call->disconnectedAt)
        return {};
    call->disconnectedAt = now;
    CallEffects effects{CallEffect::StartTimer{CallTimer::disconnected, 30}};
    if (call->direction == CallDirection::outgoing)
        effects.append(CallEffect::StartTimer{CallTimer::restart, 2});
    return effects;
}

CallEffects CallStateMachine::on(const CallEvent::Signaling& event, const QDateTime&)
{
    const bool wasOnline = signalingOnline;
    signalingOnline = event.online;
    // Restarts only on the change from offline to online; a repeated online event does nothing,
    // and neither does a call whose media is still connected.
    if (event.online && !wasOnline && call && call->direction == CallDirection::outgoing
        && call->phase.kind == CallPhase::Kind::active && call->disconnectedAt)
        return beginRestart();
    return {};
}

// Each restart takes a new number: if restartSeq was 1, this one is 2 and only an answer carrying
// 2 will be accepted. Closing localSendOpen makes new local candidates wait in the buffer again.
CallEffects CallStateMachine::beginRestart()
{
    if (!call)
        return {};
    call->restartSeq += 1;
    call->awaitingRestartSeq = call->restartSeq;
    call->localSendOpen = false;
    call->restarts += 1;
    return {CallEffect::StartRestart{call->restartSeq}, CallEffect::StartTimer{CallTimer::restart, 10}};
}

CallEffects CallStateMachine::on(const CallEvent::RestartOfferCreated& event, const QDateTime&)
{
    // An offer that belongs to a superseded restart is dropped here. An empty awaitingRestartSeq
    // equals no number, so an offer finished after the wait ended is dropped too.
    if (!matches(event.callId) || call->phase.kind != CallPhase::Kind::active || call->awaitingRestartSeq != event.seq)
        return {};
    return {CallEffect::SendNegotiate{event.callId, call->peer, event.sdp, QStringLiteral("offer"), event.seq}};
}

CallEffects CallStateMachine::on(const CallEvent::Negotiate& event, const QDateTime&)
{
    if (!matchesSignal(event.callId, event.peer) || event.fromSelf
        || (call->phase.kind != CallPhase::Kind::connecting && call->phase.kind != CallPhase::Kind::active))
        return {};
    // The number must be higher than any accepted before: after 2, a repeated 2 or a late 1 is
    // ignored, while 4 is accepted even if 3 never came.
    if (event.sdpType == QLatin1String("offer") && call->direction == CallDirection::incoming
        && call->inviteDevice == event.senderDevice && event.seq > call->maxSeenRestartSeq
        && call->remoteDescriptionReady) {
        call->maxSeenRestartSeq = event.seq;
        call->localSendOpen = false;
        call->restarts += 1;
        return {CallEffect::AcceptRestartOffer{event.sdp, event.seq}};
    }
    // The answer must match the awaited number exactly. The wait itself ends only when
    // RemoteDescriptionApplied arrives.
    if (event.sdpType == QLatin1String("answer") && call->direction == CallDirection::outgoing
        && call->answeringDevice == event.senderDevice && call->awaitingRestartSeq == event.seq)
        return {CallEffect::AcceptRestartAnswer{event.sdp}};
    return {};
}

CallEffects CallStateMachine::on(const CallEvent::RestartAnswerCreated& event, const QDateTime&)
{
    // If a newer offer was accepted while this answer was being made, maxSeenRestartSeq has moved
    // on and the stale answer is not sent.
    if (!matches(event.callId) || call->direction != CallDirection::incoming || call->maxSeenRestartSeq != event.seq)
        return {};
    return {CallEffect::SendNegotiate{event.callId, call->peer, event.sdp, QStringLiteral("answer"), event.seq}};
}

} // namespace tessarin
