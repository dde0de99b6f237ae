// The effect runner: the effects of one event, in list order, each behind its guard; and the
// effects that act only on this machine (tones, timers, ringing, reports, media teardown).
#include "Tessarin/Calls/CallCoordinator.h"

#include "Platform/Logging/LogCategories.h"

namespace tessarin {

// The effects are awaited one after another, so each sees the state left by the one before it. An
// effect that answers false ends the run and the rest of the list is dropped. The list and the id
// are taken by value because the coroutine suspends between effects and must own what it iterates
// over.
QCoro::Task<void> CallCoordinator::run(CallEffects effects, std::optional<QString> callId)
{
    for (const CallEffect& effect : effects) {
        const bool goOn = co_await perform(effect, callId);
        if (!goOn)
            co_return;
    }
}

// The visit picks the overload for the case the effect holds and hands back that overload's task,
// which is awaited here outside the visit. Each overload takes its value and runId by value, so
// its frame owns them across suspension. A case added to the effect variant needs an overload of
// its own or this stops compiling.
QCoro::Task<bool> CallCoordinator::perform(CallEffect effect, std::optional<QString> runId)
{
    QCoro::Task<bool> step = std::visit([&](auto value) { return perform(std::move(value), runId); }, effect.value);
    const bool goOn = co_await std::move(step);
    co_return goOn;
}

// Tells whether a timer still makes sense for the call as it stands now, and StartTimer asks this
// before arming one. Without a call no timer applies. For example, ringingHint applies to an
// outgoing call only until remoteRinging is set, and restart applies only on the caller's side of
// an active call that is currently disconnected.
bool CallCoordinator::timerApplies(CallTimer timer) const
{
    if (!machine.call)
        return false;
    const CallStateMachine::Call& call = *machine.call;
    const CallPhase::Kind phase = call.phase.kind;
    switch (timer) {
    case CallTimer::outgoing: return phase == CallPhase::Kind::outgoing;
    case CallTimer::incoming: return phase == CallPhase::Kind::incoming;
    case CallTimer::connecting: return phase == CallPhase::Kind::connecting;
    case CallTimer::disconnected: return phase == CallPhase::Kind::active && call.disconnectedAt;
    case CallTimer::ringingHint: return phase == CallPhase::Kind::outgoing && !call.remoteRinging;
    case CallTimer::restart:
        return call.direction == CallDirection::outgoing && phase == CallPhase::Kind::active && call.disconnectedAt;
    }
    return false;
}

// The two ids are compared as optionals, so a run without a call id matches a machine without a
// call and its tone still plays. A tone from a run whose call has since been replaced is skipped.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::PlayTone effect, std::optional<QString> runId)
{
    const std::optional<QString> machineId = machine.call ? std::optional(machine.call->callId) : std::nullopt;
    if (machineId != runId)
        co_return true;
    // Ringback needs more than a matching id: once the call has left the outgoing phase, starting
    // it would ring over whatever came next.
    if (effect.tone == CallTone::ringback
        && (!isLive(runId) || machine.call->phase.kind != CallPhase::Kind::outgoing))
        co_return true;
    m_tonePlayer.play(effect.tone);
    co_return true;
}

// No liveness guard here, so a tone can be stopped after its call is gone.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::StopTone, std::optional<QString>)
{
    m_tonePlayer.stop();
    co_return true;
}

// Keeps at most one token per kind of timer. The earlier token is cancelled before the new one
// takes its place, because once overwritten in m_timers it could no longer be reached from there.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::StartTimer effect, std::optional<QString> runId)
{
    if (!isLive(runId) || !timerApplies(effect.timer))
        co_return true;
    if (const auto it = m_timers.find(effect.timer); it != m_timers.end())
        it->second->cancel();
    CallCancelToken token = newCancelToken();
    m_timers[effect.timer] = token;
    runTimer(effect.timer, effect.seconds, *runId, token);
    co_return true;
}

QCoro::Task<bool> CallCoordinator::perform(CallEffect::CancelTimer effect, std::optional<QString>)
{
    if (const auto it = m_timers.find(effect.timer); it != m_timers.end()) {
        // The copy keeps the token alive after the erase, and erasing first means that whatever
        // runs on cancel() finds the entry already gone.
        CallCancelToken token = it->second;
        m_timers.erase(it);
        token->cancel();
    }
    co_return true;
}

// Rings only when there is no system bridge. Any earlier loop is cancelled first; it holds its own
// reference to the old sound and stops that sound itself when its sleep ends.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::StartRinging, std::optional<QString> runId)
{
    if (!isLive(runId) || systemBridge)
        co_return true;
    if (m_ringingTask)
        m_ringingTask->cancel();
    m_ringSound.reset();
    // Without an output or a folder the sound stays null, and the loop below runs silently.
    if (m_soundOutput && !m_soundFolder.isEmpty())
        m_ringSound = m_soundOutput->load(m_soundFolder + QStringLiteral("/Submarine.wav"), 0);
    m_ringingTask = newCancelToken();
    // The loop is not awaited, so it outlives this method. Everything it needs is passed as a
    // parameter and copied into its frame; captures would die with the temporary lambda.
    [](std::shared_ptr<CallSound> sound, std::shared_ptr<CallClock> clock, CallCancelToken token) -> QCoro::Task<void> {
        // The first ring sounds at once, then every 3 s until cancelled.
        while (!token->isCancelled()) {
            if (sound)
                sound->play();
            const bool slept = co_await clock->sleep(3000, token);
            if (!slept)
                break;
        }
        if (sound)
            sound->stop();
    }(m_ringSound, m_clock, m_ringingTask);
    co_return true;
}

// Stops the sound directly rather than waiting for the cancelled loop to wake. The loop calls
// stop() again on its own reference when it ends.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::StopRinging, std::optional<QString>)
{
    if (m_ringingTask)
        m_ringingTask->cancel();
    m_ringingTask.reset();
    if (m_ringSound)
        m_ringSound->stop();
    m_ringSound.reset();
    co_return true;
}

// Brings the engine in line with the mute choice held in m_current, then starts the watchdog
// afresh. The old watchdog is cancelled first so that two never run for one call.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::EnableCallAudio, std::optional<QString> runId)
{
    if (!isLive(runId))
        co_return true;
    if (m_engine)
        m_engine->setMuted(m_current ? m_current->muted : false);
    if (m_zeroPacketsTask)
        m_zeroPacketsTask->cancel();
    m_zeroPacketsTask = newCancelToken();
    runZeroPacketsWatchdog(*runId, m_zeroPacketsTask);
    co_return true;
}

// Runs without a liveness guard, since media must also be torn down for a call that has ended.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::CloseMedia, std::optional<QString>)
{
    if (m_candidateTask)
        m_candidateTask->cancel();
    m_candidateTask.reset();
    m_candidateBatch.clear();
    if (m_zeroPacketsTask)
        m_zeroPacketsTask->cancel();
    m_zeroPacketsTask.reset();
    // m_engine is emptied before close(), so a coroutine that resumes later and compares m_engine
    // with the engine it started on sees the difference and stops.
    if (const std::shared_ptr<CallMediaEngine> engine = std::exchange(m_engine, nullptr))
        engine->close();
    // With no issue time, credentialsStale() answers true until new credentials are stamped.
    m_credentialsIssuedAt.reset();
    co_return true;
}

QCoro::Task<bool> CallCoordinator::perform(CallEffect::ReportIncoming, std::optional<QString> runId)
{
    if (!isLive(runId) || !m_current)
        co_return true;
    // A copy, because m_current may change or be cleared while the report is awaited.
    const ActiveCall snapshot = *m_current;
    const QPointer<CallSystemBridge> bridge = systemBridge;
    if (!bridge)
        co_return true;
    // The failure is carried out of the handler in a flag because co_await is not allowed inside a
    // catch block.
    bool failed = false;
    QString error;
    try {
        co_await bridge->reportIncoming(snapshot.callUUID, displayName(snapshot.peer));
    } catch (const std::exception& e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    }
    if (failed) {
        qCCritical(log::call, "CallKit 上报来电失败: %s", qUtf8Printable(error));
        co_await fail(snapshot.callId);
        co_return false;
    }
    // The call may have ended while the report was under way. The bridge has by then been told of
    // an incoming call, so it is told that the call ended, and false drops the remaining effects.
    if (isLive(snapshot.callId))
        co_return true;
    if (bridge)
        bridge->reportEnded(snapshot.callUUID, CallEndReason::cancelled);
    co_return false;
}

QCoro::Task<bool> CallCoordinator::perform(CallEffect::ReportOutgoing, std::optional<QString> runId)
{
    if (isLive(runId) && m_current && systemBridge)
        systemBridge->reportOutgoing(m_current->callUUID, displayName(m_current->peer));
    co_return true;
}

QCoro::Task<bool> CallCoordinator::perform(CallEffect::ReportOutgoingConnected, std::optional<QString> runId)
{
    if (isLive(runId) && m_current && m_current->direction == CallDirection::outgoing && systemBridge)
        systemBridge->reportOutgoingConnected(m_current->callUUID);
    co_return true;
}

// The UUID travels in the effect, so this works after m_current is gone. Text that does not parse
// gives a null QUuid and nothing is reported.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::ReportEnded effect, std::optional<QString>)
{
    const QUuid callUUID(effect.callUUID);
    if (!callUUID.isNull() && systemBridge)
        systemBridge->reportEnded(callUUID, effect.reason);
    co_return true;
}

} // namespace tessarin
