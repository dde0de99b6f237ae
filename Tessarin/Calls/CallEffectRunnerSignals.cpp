// The runner's call-signal effects: invite, answer, ringing, candidates, renegotiation, hangup
// and call log, all through the session.
#include "Tessarin/Calls/CallCoordinator.h"

#include "Platform/Logging/LogCategories.h"
#include "Tessarin/Calls/CallIds.h"

namespace tessarin {

namespace {
// The most candidates put into one signal; longer lists are split in SendCandidates.
constexpr qsizetype candidatesPerSignal = 20;

QList<CallCandidate> wireCandidates(const QList<CallICECandidate>& candidates)
{
    QList<CallCandidate> wire;
    wire.reserve(candidates.size());
    for (const CallICECandidate& candidate : candidates)
        wire.append(CallCandidate{candidate.c, candidate.mid, candidate.idx});
    return wire;
}
} // namespace

// Shared by SendInvite and SendAnswer; expiresAt is used only for an invite. A peer id that does
// not parse is treated like a failed send: the call is ended and false drops the remaining
// effects. LocalDescriptionSent is raised only after the send has completed and the call is still
// live.
QCoro::Task<bool> CallCoordinator::sendDescription(bool invite, QString callId, QString peerText, QString sdp,
                                                   qint64 expiresAt)
{
    if (!isLive(callId))
        co_return true;
    const std::optional<UserID> peer = userFromHex(peerText);
    bool failed = !peer;
    if (peer) {
        std::shared_ptr<CallSignalChannel> session = m_session;
        try {
            if (invite)
                co_await session->sendCallInvite(*peer, callId, sdp, expiresAt);
            else
                co_await session->sendCallAnswer(*peer, callId, sdp);
        } catch (const std::exception&) {
            failed = true;
        }
    }
    if (failed) {
        co_await fail(callId);
        co_return false;
    }
    if (!isLive(callId))
        co_return true;
    // Candidates carried inside the description are counted too, and only once it has been sent.
    m_localCandidateCount += candidateCount(sdp);
    const CallEvent event = CallEvent::LocalDescriptionSent{callId};
    co_await dispatch(event);
    co_return true;
}

QCoro::Task<bool> CallCoordinator::perform(CallEffect::SendInvite effect, std::optional<QString>)
{
    const bool goOn = co_await sendDescription(true, effect.callId, effect.peer, effect.sdp, effect.expiresAt);
    co_return goOn;
}

QCoro::Task<bool> CallCoordinator::perform(CallEffect::SendAnswer effect, std::optional<QString>)
{
    // The 0 fills the expiry parameter, which is not read for an answer.
    const bool goOn = co_await sendDescription(false, effect.callId, effect.peer, effect.sdp, 0);
    co_return goOn;
}

// The guard uses the effect's own callId rather than the id of the run. The detached coroutine
// takes the session, peer and id by value, since it may still be running after this method has
// returned.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::SendRinging effect, std::optional<QString>)
{
    if (!isLive(effect.callId))
        co_return true;
    const std::optional<UserID> peer = userFromHex(effect.peer);
    if (!peer)
        co_return true;
    // Not awaited: the ringing notice is not ordered with what follows, and its failure is ignored.
    [](std::shared_ptr<CallSignalChannel> session, UserID to, QString callId) -> QCoro::Task<void> {
        try {
            co_await session->sendCallRinging(to, callId);
        } catch (const std::exception&) {
        }
    }(m_session, *peer, effect.callId);
    co_return true;
}

// Chunks are awaited one at a time, so they are handed to the session in list order. A chunk that
// fails is logged and the loop goes on with the next, without a retry and without ending the call.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::SendCandidates effect, std::optional<QString>)
{
    if (!isLive(effect.callId))
        co_return true;
    const std::optional<UserID> peer = userFromHex(effect.peer);
    if (!peer)
        co_return true;
    const QList<CallCandidate> wire = wireCandidates(effect.cands);
    std::shared_ptr<CallSignalChannel> session = m_session;
    // A list of 45 goes out as chunks of 20, 20 and 5, since mid() shortens the last one. Liveness
    // is checked before each chunk, so a call that ends midway sends no more of them.
    for (qsizetype start = 0; start < wire.size(); start += candidatesPerSignal) {
        if (!isLive(effect.callId))
            break;
        const QList<CallCandidate> chunk = wire.mid(start, candidatesPerSignal);
        bool sent = true;
        try {
            co_await session->sendCallCandidates(*peer, effect.callId, chunk);
        } catch (const std::exception&) {
            sent = false;
        }
        if (!sent)
            qCCritical(log::call, "发送通话候选失败");
        else if (isLive(effect.callId))
            m_localCandidateCount += chunk.size();
    }
    co_return true;
}

// Sends a restart offer or answer. A failed send is logged and leaves the call running, where a
// failed invite or answer ends it.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::SendNegotiate effect, std::optional<QString>)
{
    if (!isLive(effect.callId))
        co_return true;
    const std::optional<UserID> peer = userFromHex(effect.peer);
    if (!peer)
        co_return true;
    std::shared_ptr<CallSignalChannel> session = m_session;
    bool sent = true;
    try {
        co_await session->sendCallNegotiate(*peer, effect.callId, effect.sdp, effect.sdpType, effect.seq);
    } catch (const std::exception&) {
        sent = false;
    }
    if (!sent) {
        qCCritical(log::call, "发送 ICE 重启描述失败");
        co_return true;
    }
    if (!isLive(effect.callId) || !machine.call)
        co_return true;
    // A newer restart on either side makes this description stale.
    const bool current = effect.sdpType == QLatin1String("offer") ? machine.call->restartSeq == effect.seq
                                                                   : machine.call->maxSeenRestartSeq == effect.seq;
    // An offer is measured against restartSeq and any other type against maxSeenRestartSeq. If an
    // offer with seq 3 was being sent while restartSeq rose to 4, its candidates are not counted
    // and no LocalDescriptionSent is raised for it.
    if (!current)
        co_return true;
    m_localCandidateCount += candidateCount(effect.sdp);
    const CallEvent event = CallEvent::LocalDescriptionSent{effect.callId};
    co_await dispatch(event);
    co_return true;
}

// Has no liveness guard, because the call may already be gone when its hangup is sent.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::SendHangup effect, std::optional<QString>)
{
    // Recorded before the peer is parsed and before the send, so the call id is marked as ended
    // even when the hangup cannot be delivered.
    inviteGate.terminalAt.insert(effect.callId, m_clock->now());
    const std::optional<UserID> peer = userFromHex(effect.peer);
    if (!peer)
        co_return true;
    std::shared_ptr<CallSignalChannel> session = m_session;
    try {
        co_await session->sendCallHangup(*peer, effect.callId, effect.reason, effect.toDevice);
    } catch (const std::exception&) {
    }
    co_return true;
}

// Also runs without a liveness guard, since everything it sends comes from the effect itself. An
// unreadable peer or a failed send is passed over and the run goes on.
QCoro::Task<bool> CallCoordinator::perform(CallEffect::SendCallLog effect, std::optional<QString>)
{
    const std::optional<UserID> peer = userFromHex(effect.peer);
    if (!peer)
        co_return true;
    std::shared_ptr<CallSignalChannel> session = m_session;
    try {
        co_await session->sendCallLog(*peer, effect.callId, effect.outcome, effect.durationSec);
    } catch (const std::exception&) {
    }
    co_return true;
}

} // namespace tessarin
