// The coordinator's media callbacks and the owned tasks between events: timers, candidate
// batching, the no-remote-audio watchdog.
#include "Tessarin/Calls/CallCoordinator.h"

#include "Platform/Logging/LogCategories.h"

#include <cmath>

namespace tessarin {

namespace {
// Candidates found within this time of the first one leave as one event.
constexpr qint64 candidateBatchMs = 250;
// Serves both as the watchdog's sleep and as the least connected time before it may warn.
constexpr qint64 zeroPacketsWaitMs = 5000;
} // namespace

// Other states than these three raise no event.
QCoro::Task<void> CallCoordinator::handleMediaState(CallMediaState state)
{
    if (state == CallMediaState::connected) {
        const CallEvent event = CallEvent::MediaConnected{};
        co_await dispatch(event);
    } else if (state == CallMediaState::disconnected || state == CallMediaState::failed) {
        // A failed state interrupts the media; only the failure callback fails the call.
        const CallEvent event = CallEvent::MediaInterrupted{};
        co_await dispatch(event);
    }
}

void CallCoordinator::handleMediaStats(const CallMediaStats& stats, const QString& callId)
{
    if (!isLive(callId))
        return;
    // The stats are stored first because the watchdog below reads the packet count from m_current.
    if (m_current) {
        ActiveCall changed = *m_current;
        changed.stats = stats;
        setCurrent(changed);
    }
    zeroPacketsWatchdog(callId);
}

void CallCoordinator::handleLocalCandidate(const CallICECandidate& candidate, const QString& callId)
{
    if (!isLive(callId))
        return;
    // A candidate that sanitizing would drop never enters the batch.
    if (CallCandidate::sanitized({CallCandidate{candidate.c, candidate.mid, candidate.idx}}).isEmpty())
        return;
    m_candidateBatch.append(candidate);
    // A flush is already pending and will take this candidate along.
    if (m_candidateTask)
        return;
    m_candidateTask = newCancelToken();
    flushLocalCandidates(callId, m_candidateTask);
}

QCoro::Task<void> CallCoordinator::flushLocalCandidates(QString callId, CallCancelToken token)
{
    // The coordinator may be destroyed during the sleep, so self is tested before any member is
    // used; the local clock pointer keeps the clock alive until then.
    const QPointer<CallCoordinator> self(this);
    std::shared_ptr<CallClock> clock = m_clock;
    const bool slept = co_await clock->sleep(candidateBatchMs, token);
    if (!slept || !self || !isLive(callId))
        co_return;
    // Batch and token are cleared before the dispatch, so a candidate arriving while it runs opens
    // a new batch.
    const QList<CallICECandidate> batch = std::exchange(m_candidateBatch, {});
    m_candidateTask.reset();
    const CallEvent event = CallEvent::LocalCandidates{callId, batch};
    co_await dispatch(event);
}

QCoro::Task<void> CallCoordinator::runTimer(CallTimer timer, double seconds, QString callId, CallCancelToken token)
{
    const QPointer<CallCoordinator> self(this);
    std::shared_ptr<CallClock> clock = m_clock;
    // Rounded to whole milliseconds: 1.5 seconds sleeps 1500.
    const bool slept = co_await clock->sleep(static_cast<qint64>(std::llround(seconds * 1000)), token);
    if (!slept || !self || token->isCancelled() || !isLive(callId))
        co_return;
    // Removed before the dispatch; erasing afterwards could drop a timer of the same kind that the
    // event's effects had just started.
    m_timers.erase(timer);
    const CallEvent event = CallEvent::Timer{timer, callId};
    co_await dispatch(event);
}

QCoro::Task<void> CallCoordinator::runZeroPacketsWatchdog(QString callId, CallCancelToken token)
{
    const QPointer<CallCoordinator> self(this);
    std::shared_ptr<CallClock> clock = m_clock;
    const bool slept = co_await clock->sleep(zeroPacketsWaitMs, token);
    if (slept && self)
        zeroPacketsWatchdog(callId);
}

// Reached from both the delayed task and every stats report of a live call, so each condition is
// tested afresh and the flag limits the warning to one per call.
void CallCoordinator::zeroPacketsWatchdog(const QString& callId)
{
    if (!isLive(callId))
        return;
    const CallStateMachine::Call& call = *machine.call;
    if (call.phase.kind != CallPhase::Kind::active || !call.connectedAt)
        return;
    // A report 3 seconds after connecting returns here even with no packets received.
    if (call.connectedAt->msecsTo(m_clock->now()) < zeroPacketsWaitMs)
        return;
    // Missing stats count as zero packets, so a call that never delivers a report can still
    // trigger the warning.
    const qint64 received = m_current && m_current->stats ? m_current->stats->receivedAudioPackets : 0;
    if (received != 0 || m_warnedZeroPackets)
        return;
    m_warnedZeroPackets = true;
    qCCritical(log::call, "警告 通话已连通但未收到对端音频");
}

} // namespace tessarin
