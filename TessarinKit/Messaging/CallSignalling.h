#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinKit/API/CallRecords.h"
#include "TessarinKit/Payload/CallCandidate.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Session/CallSignal.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>

#include <exception>
#include <memory>
#include <optional>

namespace tessarin {

class ChatSession;
class APIClient;
class SessionClock;

// A negotiate signal with an empty description, a type other than "offer" or "answer", or a
// sequence number below 1.
class CallSendError : public std::exception {
public:
    enum class Kind { invalidNegotiation };
    static CallSendError invalidNegotiation() { return CallSendError(); }
    Kind kind() const { return Kind::invalidNegotiation; }
    const char* what() const noexcept override { return "invalidNegotiation"; }
    bool operator==(const CallSendError&) const { return true; }
};

// Call signalling between the devices of a one-to-one call: every signal is a sealed message to
// the peer's verified devices and the own other devices. Keeps no call state; the call
// coordinator of the application sends through it and reads the session's callSignal events.
// Owned by the session (session.calls()).
//
// How each signal travels: the invite live only (fails with notConnected without a connected
// chat connection, nothing queued); answer, ringing, candidates, negotiate and hangup through
// the control outbox (sent again after a reconnect until accepted); the call log as a stored
// message of the conversation.
class CallSignalling : public QObject {
    Q_OBJECT
public:
    static constexpr int maxCandidates = 20;

    CallSignalling(ChatSession& session, APIClient& api, std::shared_ptr<SessionClock> clock,
                   QObject* parent = nullptr);

    QCoro::Task<void> sendCallInvite(UserID peer, QString callId, QString sdp, qint64 expiresAt);
    QCoro::Task<void> sendCallAnswer(UserID peer, QString callId, QString sdp);
    QCoro::Task<void> sendCallRinging(UserID peer, QString callId);
    // An empty list sends nothing; more than 20 are cut to the first 20.
    QCoro::Task<void> sendCallCandidates(UserID peer, QString callId, QList<CallCandidate> candidates);
    QCoro::Task<void> sendCallNegotiate(UserID peer, QString callId, QString sdp, QString sdpType, qint64 seq);
    QCoro::Task<void> sendCallHangup(UserID peer, QString callId, QString reason, std::optional<QString> toDevice);
    // Returns the stored call-log message; a push preview only for the outcome "missed".
    QCoro::Task<MessageID> sendCallLog(UserID peer, QString callId, QString outcome, qint64 durationSec);

    // A received call payload as a signal, or none when any check fails.
    QCoro::Task<std::optional<CallSignal>> receiveCallSignal(MessagePayload payload, MessageHeader header,
                                                             bool isGroup);
    // Whether a received call log may be stored.
    QCoro::Task<bool> receiveCallLog(MessageHeader header, bool isGroup);

    QCoro::Task<TurnCredentials> turnCredentials();
    QCoro::Task<void> registerVoIPPushToken(QString token, QString env);
    QCoro::Task<void> unregisterVoIPPushToken();

    // The UUID with the identifier's 16 bytes in order.
    template <typename Tag>
    static QUuid uuid(const TypedID<Tag>& id)
    {
        return QUuid::fromRfc4122(id.toByteArray());
    }

private:
    QCoro::Task<MessageID> sendSignal(UserID peer, MessagePayload payload, bool liveOnly,
                                      std::optional<QString> pushText);
    // Checks 1 to 6 of a received call payload; the peer when they pass.
    QCoro::Task<std::optional<UserID>> directCallPeer(const MessageHeader& header, bool isGroup);

    ChatSession& m_session;
    APIClient& m_api;
    std::shared_ptr<SessionClock> m_clock;
};

} // namespace tessarin
