/*
 * Forwards call signals to the session's call signalling, each send awaiting the matching call
 * there. Every method reaches the session through one accessor, which throws OperationCancelled
 * once the session object has been destroyed. Because the methods are coroutines, that exception
 * is stored in the task and reaches the caller when it awaits the task, not at the call itself.
 */
#include "Tessarin/Calls/SessionCallSignalChannel.h"

#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/Messaging/CallSignalling.h"
#include "TessarinKit/Session/ChatSession.h"

namespace tessarin {

SessionCallSignalChannel::SessionCallSignalChannel(ChatSession& session) : m_session(&session) {}

// The session can be destroyed while a coroutine is suspended, so the returned reference must not
// be kept across a co_await. The methods below fetch it anew and do not touch it after their
// await.
ChatSession& SessionCallSignalChannel::session()
{
    if (!m_session)
        throw OperationCancelled();
    return *m_session;
}

QCoro::Task<void> SessionCallSignalChannel::sendCallInvite(UserID peer, QString callId, QString sdp, qint64 expiresAt)
{
    co_await session().calls().sendCallInvite(peer, callId, sdp, expiresAt);
}

QCoro::Task<void> SessionCallSignalChannel::sendCallAnswer(UserID peer, QString callId, QString sdp)
{
    co_await session().calls().sendCallAnswer(peer, callId, sdp);
}

QCoro::Task<void> SessionCallSignalChannel::sendCallRinging(UserID peer, QString callId)
{
    co_await session().calls().sendCallRinging(peer, callId);
}

QCoro::Task<void> SessionCallSignalChannel::sendCallCandidates(UserID peer, QString callId,
                                                               QList<CallCandidate> candidates)
{
    co_await session().calls().sendCallCandidates(peer, callId, candidates);
}

QCoro::Task<void> SessionCallSignalChannel::sendCallNegotiate(UserID peer, QString callId, QString sdp,
                                                              QString sdpType, qint64 seq)
{
    co_await session().calls().sendCallNegotiate(peer, callId, sdp, sdpType, seq);
}

QCoro::Task<void> SessionCallSignalChannel::sendCallHangup(UserID peer, QString callId, QString reason,
                                                           std::optional<QString> toDevice)
{
    co_await session().calls().sendCallHangup(peer, callId, reason, toDevice);
}

QCoro::Task<MessageID> SessionCallSignalChannel::sendCallLog(UserID peer, QString callId, QString outcome,
                                                             qint64 durationSec)
{
    co_return co_await session().calls().sendCallLog(peer, callId, outcome, durationSec);
}

QCoro::Task<TurnCredentials> SessionCallSignalChannel::turnCredentials()
{
    co_return co_await session().calls().turnCredentials();
}

// A session without an identity gives nullopt, while a destroyed session throws, so a caller can
// tell the two apart. Nothing is awaited here, but co_return still makes this a coroutine, and the
// exception travels through the task as with the sends.
QCoro::Task<std::optional<DeviceID>> SessionCallSignalChannel::currentDeviceID()
{
    const std::optional<LocalIdentity> identity = session().currentIdentity();
    co_return identity ? std::optional<DeviceID>(identity->deviceID) : std::nullopt;
}

} // namespace tessarin
