// The reducer's endings: timers, user and peer hangups, media failure, and the call log.
#include "Tessarin/Calls/CallStateMachine.h"

namespace tessarin {

namespace {
// Picks the log outcome for endings that can come before or after the connection was made.
QString outcomeWhenConnected(const CallStateMachine::Call& call)
{
    return call.connectedAt ? QStringLiteral("completed") : QStringLiteral("failed");
}
} // namespace

// An absent outcome means no log entry, and an absent hangupReason means the peer is not told, as
// when the hangup came from the peer. The check for an ended phase makes a second ending do
// nothing, so competing timers and hangups cannot tear down twice.
CallEffects CallStateMachine::finish(CallEndReason reason, std::optional<QString> outcome,
                                     std::optional<QString> hangupReason, const QDateTime& now)
{
    if (!call || call->phase.isEnded())
        return {};
    // Saved before the phase is overwritten, since the choice of closing tone depends on how far
    // the call had come.
    const CallPhase before = call->phase;
    const CallDirection direction = call->direction;
    call->phase = CallPhase::ended(reason);

    // All timers are cancelled without asking which ones run. One that still fires finds the phase
    // changed and has no effect.
    CallEffects effects{CallEffect::StopTone{},
                        CallEffect::CancelTimer{CallTimer::outgoing},
                        CallEffect::CancelTimer{CallTimer::incoming},
                        CallEffect::CancelTimer{CallTimer::connecting},
                        CallEffect::CancelTimer{CallTimer::disconnected},
                        CallEffect::CancelTimer{CallTimer::ringingHint},
                        CallEffect::CancelTimer{CallTimer::restart},
                        CallEffect::StopRinging{},
                        CallEffect::CloseMedia{},
                        CallEffect::ReportEnded{reason, call->callUUID}};
    // An incoming call that never reached connecting ends without a tone.
    const bool ringingOnly = direction == CallDirection::incoming
        && (before.kind == CallPhase::Kind::outgoing || before.kind == CallPhase::Kind::incoming);
    if (reason == CallEndReason::busy)
        effects.append(CallEffect::PlayTone{CallTone::busy});
    else if (!ringingOnly)
        effects.append(CallEffect::PlayTone{CallTone::ended});
    if (hangupReason)
        effects.append(CallEffect::SendHangup{call->callId, call->peer, *hangupReason, std::nullopt});
    // Only the calling side writes the call log, so a call does not get an entry from both ends.
    // An outcome passed for an incoming call goes unused.
    if (direction == CallDirection::incoming)
        return effects;
    if (!call->logged && outcome) {
        qint64 duration = 0;
        if (call->connectedAt) {
            // A dropped connection counts up to the moment it dropped, not until the call was
            // given up. Whole seconds are kept: 65,900 ms is logged as 65. The lower bound of 0
            // covers a clock that was set back.
            const QDateTime end = call->disconnectedAt.value_or(now);
            duration = std::max<qint64>(0, call->connectedAt->msecsTo(end) / 1000);
        }
        effects.append(CallEffect::SendCallLog{call->callId, call->peer, *outcome, duration});
        call->logged = true;
    }
    return effects;
}

CallEffects CallStateMachine::on(const CallEvent::Timer& event, const QDateTime& now)
{
    // A timer may fire for a call that is already over or replaced. The id is compared here and
    // the phase in each case, so such a firing changes nothing.
    if (!matches(event.callId))
        return {};
    const CallPhase::Kind phase = call->phase.kind;
    switch (event.timer) {
    // Only sets a flag; the call goes on until the outgoing timer ends it.
    case CallTimer::ringingHint:
        if (phase == CallPhase::Kind::outgoing && !call->remoteRinging)
            call->ringingHintExpired = true;
        return {};
    case CallTimer::outgoing:
        if (phase != CallPhase::Kind::outgoing)
            return {};
        return finish(CallEndReason::noAnswer, QStringLiteral("missed"), QStringLiteral("timeout"), now);
    case CallTimer::incoming:
        if (phase != CallPhase::Kind::incoming)
            return {};
        return finish(CallEndReason::noAnswer, std::nullopt, std::nullopt, now);
    case CallTimer::connecting:
        if (phase != CallPhase::Kind::connecting)
            return {};
        return finish(CallEndReason::failed, QStringLiteral("failed"), QStringLiteral("failed"), now);
    // The call had been active, so it is logged as completed although it ends as failed. If
    // disconnectedAt has been cleared by then, the call continues.
    case CallTimer::disconnected:
        if (phase != CallPhase::Kind::active || !call->disconnectedAt)
            return {};
        return finish(CallEndReason::failed, QStringLiteral("completed"), QStringLiteral("failed"), now);
    case CallTimer::restart:
        // Only the calling side starts a restart, which keeps both ends from offering at once.
        if (call->direction != CallDirection::outgoing || phase != CallPhase::Kind::active || !call->disconnectedAt
            || !signalingOnline)
            return {};
        return beginRestart();
    }
    return {};
}

CallEffects CallStateMachine::on(const CallEvent::Decline&, const QDateTime& now)
{
    if (!call || call->direction != CallDirection::incoming || call->phase.kind != CallPhase::Kind::incoming)
        return {};
    return finish(CallEndReason::declined, std::nullopt, QStringLiteral("decline"), now);
}

CallEffects CallStateMachine::on(const CallEvent::HangUp&, const QDateTime& now)
{
    if (!call || !call->phase.isLive())
        return {};
    // Before the connection the caller is withdrawing the call, so the peer receives "cancel".
    // Other live calls send "hangup".
    if (call->direction == CallDirection::outgoing && !call->connectedAt)
        return finish(CallEndReason::cancelled, QStringLiteral("cancelled"), QStringLiteral("cancel"), now);
    return finish(CallEndReason::hangup, QStringLiteral("completed"), QStringLiteral("hangup"), now);
}

CallEffects CallStateMachine::on(const CallEvent::RemoteHangup& event, const QDateTime& now)
{
    if (!matchesSignal(event.callId, event.peer))
        return {};
    // A hangup addressed to another device must not end the call here, for example when that
    // device answered second.
    if (event.toDevice && *event.toDevice != event.localDevice)
        return {};
    if (!call->phase.isLive())
        return {};
    // A hangup by another device of this user only stops the ringing here; a call already accepted
    // on this device goes on. No hangup reason is passed on, as that device has sent its own.
    if (event.fromSelf) {
        if (call->direction != CallDirection::incoming || call->phase.kind != CallPhase::Kind::incoming)
            return {};
        const CallEndReason why =
            event.reason == QLatin1String("decline") ? CallEndReason::declined : CallEndReason::answeredElsewhere;
        return finish(why, std::nullopt, std::nullopt, now);
    }
    const QString& reason = event.reason;
    if (reason == QLatin1String("decline"))
        return finish(CallEndReason::declined, QStringLiteral("declined"), std::nullopt, now);
    if (reason == QLatin1String("busy"))
        return finish(CallEndReason::busy, QStringLiteral("busy"), std::nullopt, now);
    // "timeout" is what the caller sends when its 60 s run out, so for this side it is the same as
    // a withdrawn call.
    if (reason == QLatin1String("cancel") || reason == QLatin1String("timeout"))
        return finish(CallEndReason::cancelled, QStringLiteral("cancelled"), std::nullopt, now);
    if (reason == QLatin1String("failed"))
        return finish(CallEndReason::failed, outcomeWhenConnected(*call), std::nullopt, now);
    if (reason == QLatin1String("answeredElsewhere"))
        return finish(CallEndReason::answeredElsewhere, std::nullopt, std::nullopt, now);
    // Covers "hangup" and unknown reasons, so an unfamiliar word still ends the call. An outgoing
    // call ended this way before it connected is logged as failed, afterwards as completed.
    return finish(CallEndReason::remoteHangup, outcomeWhenConnected(*call), std::nullopt, now);
}

CallEffects CallStateMachine::on(const CallEvent::MediaFailed&, const QDateTime& now)
{
    if (!call)
        return {};
    switch (call->phase.kind) {
    case CallPhase::Kind::outgoing:
    case CallPhase::Kind::connecting:
    case CallPhase::Kind::active:
        return finish(CallEndReason::failed, outcomeWhenConnected(*call), QStringLiteral("failed"), now);
    // A call still ringing here ends without telling the peer, unlike the phases above, which send
    // "failed".
    case CallPhase::Kind::incoming:
        return finish(CallEndReason::failed, std::nullopt, std::nullopt, now);
    case CallPhase::Kind::ended:
        return {};
    }
    return {};
}

} // namespace tessarin
