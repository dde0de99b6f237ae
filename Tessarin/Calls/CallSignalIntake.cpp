// Received call signals: filtered, gated and turned into exactly one event each.
#include "Tessarin/Calls/CallCoordinator.h"

#include "Platform/CallMedia/SDPPolicy.h"
#include "Platform/Logging/LogCategories.h"
#include "Tessarin/Calls/CallIds.h"

namespace tessarin {

namespace {
constexpr qint64 longestRingMs = 60'000;

// Turns the policy's exception into a yes or no. Only SDPPolicyViolation means no; another
// exception passes on to the caller.
bool passesPolicy(const QString& sdp)
{
    try {
        SDPPolicy::validate(sdp);
        return true;
    } catch (const SDPPolicyViolation&) {
        return false;
    }
}
} // namespace

// First stop for a received signal: it records endings in the gate, lets the gate judge invites,
// and passes what remains to receive. A deferred invite takes the detour through
// deliverDeferredInvite.
QCoro::Task<void> CallCoordinator::handle(CallSignal signal)
{
    qCInfo(log::call, "收到信令 %s callId=%s fromSelf=%s", qUtf8Printable(CallSignal::rawValue(signal.kind)),
           qUtf8Printable(shortCallId(signal.callId)), signal.fromSelf ? "true" : "false");
    // Only a description the policy could accept is read, even for the log.
    if (signal.sdp && signal.sdp->toUtf8().size() <= SDPPolicy::maximumBytes)
        qCInfo(log::call, "对端 SDP 候选: %s", qUtf8Printable(candidateSummary(*signal.sdp)));
    const QDateTime now = m_clock->now();
    inviteGate.prune(now);
    // Malformed ids stop here, before one can become a key in terminalAt.
    if (!CallStateMachine::isValidCallId(signal.callId))
        co_return;

    using Kind = CallSignal::Kind;
    switch (signal.kind) {
    case Kind::hangup:
        // Recorded whether or not the call is known here, so a hangup that overtakes its own
        // invite still causes that invite to be dropped.
        inviteGate.terminalAt.insert(signal.callId, now);
        break;
    case Kind::answer:
        // An answer from another device of this user settles the call, so a late invite must not
        // start ringing here. The peer's answer belongs to a call that goes on and is not
        // recorded.
        if (signal.fromSelf)
            inviteGate.terminalAt.insert(signal.callId, now);
        break;
    case Kind::invite: {
        if (signal.fromSelf)
            co_return;
        // Without an expiry the gate has nothing to measure; receive then discards the invite.
        if (!signal.expiresAt)
            break;
        const CallInviteGate::Decision decision = inviteGate.decide(signal.callId, *signal.expiresAt, now);
        qCInfo(log::call, "邀请闸门 callId=%s decision=%s", qUtf8Printable(shortCallId(signal.callId)),
               qUtf8Printable(decision.text()));
        if (decision.kind == CallInviteGate::Decision::Kind::drop)
            co_return;
        if (decision.kind == CallInviteGate::Decision::Kind::defer) {
            // The token is stored before the wait starts, so the wait can be cancelled from
            // elsewhere. The task is not awaited: QCoro tasks start at once and run on when the
            // Task object is dropped, so handle returns without holding up later signals.
            CallCancelToken token = newCancelToken();
            m_deferredInvites.append(token);
            deliverDeferredInvite(std::move(signal), decision.seconds, token);
            co_return;
        }
        break;
    }
    case Kind::ringing:
    case Kind::candidates:
    case Kind::negotiate:
        break;
    }
    co_await receive(std::move(signal));
}

QCoro::Task<void> CallCoordinator::deliverDeferredInvite(CallSignal signal, double seconds,
                                                         CallCancelToken token)
{
    // The coordinator may be destroyed during the sleep. The local clock pointer keeps the clock
    // alive for the wait, and no member is touched afterwards until self has been checked.
    const QPointer<CallCoordinator> self(this);
    std::shared_ptr<CallClock> clock = m_clock;
    const bool slept = co_await clock->sleep(static_cast<qint64>(seconds * 1000), token);
    if (!slept || !self)
        co_return;
    m_deferredInvites.removeOne(token);
    // Catches a hangup or an own answer that came in during the wait. The gate's decide is not
    // asked again, because the invite is now even later and would be deferred without end.
    if (inviteGate.recentlyEnded(signal.callId, m_clock->now())) {
        qCInfo(log::call, "邀请闸门 放弃迟到邀请 callId=%s", qUtf8Printable(shortCallId(signal.callId)));
        co_return;
    }
    co_await receive(std::move(signal));
}

// Translates a signal that passed the gate into a reducer event, or drops it when required parts
// are missing. Descriptions from the peer must pass the policy before they get into an event.
QCoro::Task<void> CallCoordinator::receive(CallSignal signal)
{
    const QString peer = signal.peerUserID.hex();
    const QString senderDevice = signal.senderDeviceID.hex();
    const bool matchesCurrent = m_current && m_current->callId == signal.callId && m_current->peer == signal.peerUserID;
    using Kind = CallSignal::Kind;
    switch (signal.kind) {
    case Kind::invite: {
        if (!signal.sdp || !signal.expiresAt)
            co_return;
        if (!signal.fromSelf && !passesPolicy(*signal.sdp)) {
            // The refused invite never became a call, so there is no state to undo: the peer is
            // told "failed", and an error while sending is ignored. The local copy keeps the
            // channel alive across the await.
            std::shared_ptr<CallSignalChannel> session = m_session;
            try {
                co_await session->sendCallHangup(signal.peerUserID, signal.callId, QStringLiteral("failed"), std::nullopt);
            } catch (const std::exception&) {
            }
            co_return;
        }
        // The UUID is built from the 16 bytes of the message id, so the same message yields the
        // same UUID each time.
        const QByteArray messageBytes(reinterpret_cast<const char*>(signal.messageID.bytes().data()), 16);
        const QString callUUID = QUuid::fromRfc4122(messageBytes).toString(QUuid::WithoutBraces).toUpper();
        // However long the peer asks us to ring, a minute is the most.
        const qint64 expiresAt = std::min(*signal.expiresAt, m_clock->now().toMSecsSinceEpoch() + longestRingMs);
        // The expiry passed on is capped but never extended: 90 s ahead becomes 60 s, while one
        // already past stays past and is refused by the reducer.
        const CallEvent event = CallEvent::Invite{signal.callId, callUUID, peer, senderDevice, signal.fromSelf, *signal.sdp,
                                            expiresAt};
        co_await dispatch(event);
        co_return;
    }
    case Kind::answer: {
        if (!signal.sdp || !matchesCurrent)
            co_return;
        // An own device's answer skips the policy because the reducer never applies its
        // description; it only ends the ringing here. MediaFailed carries no call id and hits
        // whatever call is current, which is why matchesCurrent has to be tested first.
        if (!signal.fromSelf && !passesPolicy(*signal.sdp)) {
            const CallEvent event = CallEvent::MediaFailed{};
            co_await dispatch(event);
            co_return;
        }
        const CallEvent event = CallEvent::Answer{signal.callId, peer, senderDevice, signal.fromSelf, *signal.sdp};
        co_await dispatch(event);
        co_return;
    }
    case Kind::hangup: {
        std::shared_ptr<CallSignalChannel> session = m_session;
        std::optional<DeviceID> device;
        // A failed lookup does not stop the hangup. The reducer needs this device's id only for a
        // hangup addressed to a single device.
        try {
            device = co_await session->currentDeviceID();
        } catch (const std::exception&) {
        }
        const CallEvent event = CallEvent::RemoteHangup{signal.callId, peer, senderDevice, signal.fromSelf,
                                                  signal.reason.value_or(QStringLiteral("hangup")), signal.toDevice,
                                                  device ? device->hex() : QString()};
        co_await dispatch(event);
        co_return;
    }
    case Kind::ringing: {
        const CallEvent event = CallEvent::Ringing{signal.callId, peer, senderDevice, signal.fromSelf};
        co_await dispatch(event);
        co_return;
    }
    case Kind::candidates: {
        const QList<CallCandidate> sanitized = CallCandidate::sanitized(signal.candidates.value_or(QList<CallCandidate>{}));
        if (sanitized.isEmpty())
            co_return;
        QList<CallICECandidate> cands;
        for (const CallCandidate& candidate : sanitized)
            cands.append(CallICECandidate{candidate.c, candidate.mid, candidate.idx});
        // Only candidates from the peer of the live current call are counted; the event is
        // dispatched either way.
        if (!signal.fromSelf && isLive(signal.callId) && m_current && m_current->peer == signal.peerUserID)
            m_remoteCandidateCount += cands.size();
        const CallEvent event = CallEvent::Candidates{signal.callId, peer, senderDevice, signal.fromSelf, cands};
        co_await dispatch(event);
        co_return;
    }
    case Kind::negotiate: {
        // Renegotiation counts only for the current call and its peer, and needs description, type
        // and sequence number together. Own signals are out by now, hence the fixed false in the
        // event below.
        if (!matchesCurrent || signal.fromSelf || !signal.sdp || !signal.sdpType || !signal.seq)
            co_return;
        if (!passesPolicy(*signal.sdp)) {
            co_await fail(signal.callId);
            co_return;
        }
        const CallEvent event = CallEvent::Negotiate{signal.callId, peer, senderDevice, false, *signal.sdp, *signal.sdpType,
                                               *signal.seq};
        co_await dispatch(event);
        co_return;
    }
    }
}

} // namespace tessarin
