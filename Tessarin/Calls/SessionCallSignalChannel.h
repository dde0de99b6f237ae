/*
 * Adapts a chat session to the abstract signal channel, so that code using the channel needs no
 * knowledge of the session. The session is passed by reference but not owned, and the channel may
 * outlive it; each use checks for that again.
 */
#pragma once

#include "Tessarin/Calls/CallSignalChannel.h"

#include <QPointer>

namespace tessarin {

class ChatSession;

// The coordinator's channel over the session's call signalling (session.calls()). Once the
// session is gone every send fails with OperationCancelled.
class SessionCallSignalChannel final : public CallSignalChannel {
public:
    explicit SessionCallSignalChannel(ChatSession& session);

    // Here and below, arguments are taken by value: they live in the coroutine's frame and stay
    // valid while it is suspended, where a reference to a caller's temporary would dangle.
    QCoro::Task<void> sendCallInvite(UserID peer, QString callId, QString sdp, qint64 expiresAt) override;
    QCoro::Task<void> sendCallAnswer(UserID peer, QString callId, QString sdp) override;
    QCoro::Task<void> sendCallRinging(UserID peer, QString callId) override;
    QCoro::Task<void> sendCallCandidates(UserID peer, QString callId, QList<CallCandidate> candidates) override;
    QCoro::Task<void> sendCallNegotiate(UserID peer, QString callId, QString sdp, QString sdpType,
                                        qint64 seq) override;
    QCoro::Task<void> sendCallHangup(UserID peer, QString callId, QString reason,
                                     std::optional<QString> toDevice) override;
    QCoro::Task<MessageID> sendCallLog(UserID peer, QString callId, QString outcome, qint64 durationSec) override;
    QCoro::Task<TurnCredentials> turnCredentials() override;
    QCoro::Task<std::optional<DeviceID>> currentDeviceID() override;

private:
    ChatSession& session();

    // Becomes null by itself when the session is destroyed, which a plain pointer would not.
    QPointer<ChatSession> m_session;
};

} // namespace tessarin
