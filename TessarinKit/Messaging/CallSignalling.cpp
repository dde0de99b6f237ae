/*
 * Sends and receives the signals of one-to-one calls as chat messages, and makes the call-related
 * API requests. An outgoing signal becomes a payload, and sendSignal resolves the devices and
 * gives it to the session. An incoming one first passes directCallPeer, which settles from the
 * header who the peer is; receiveCallSignal then checks the fields its kind needs and builds the
 * CallSignal, while a call log needs the header check alone. The TURN and push token requests
 * bypass the messages and are tried a second time after ExpiredTokenRetry has recovered.
 */
#include "TessarinKit/Messaging/CallSignalling.h"

#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/Messaging/ExpiredTokenRetry.h"
#include "TessarinKit/Session/ChatSession.h"

#include <limits>

namespace tessarin {

namespace {

using Kind = MessagePayload::Kind;

MessagePayload callPayload(Kind kind, const QString& callId)
{
    MessagePayload payload;
    payload.t = kind;
    payload.callId = callId;
    return payload;
}

// Presence is tested before each value is read, so missing fields are refused without being
// dereferenced. The type is case-sensitive: "Offer" fails. seq may be 1 to 2147483647; 0 and
// 2147483648 are refused.
bool validNegotiation(const std::optional<QString>& sdp, const std::optional<QString>& sdpType,
                      const std::optional<qint64>& seq)
{
    return sdp && !sdp->isEmpty() && sdpType
        && (*sdpType == QLatin1String("offer") || *sdpType == QLatin1String("answer")) && seq && *seq >= 1
        && *seq <= std::numeric_limits<std::int32_t>::max();
}

} // namespace

QString CallSignal::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::invite:
        return QStringLiteral("invite");
    case Kind::answer:
        return QStringLiteral("answer");
    case Kind::hangup:
        return QStringLiteral("hangup");
    case Kind::ringing:
        return QStringLiteral("ringing");
    case Kind::candidates:
        return QStringLiteral("candidates");
    case Kind::negotiate:
        // Leaves the switch for the shared return below, which also gives the function a result on
        // every path. Without a default label, compilers can warn when a new kind is not handled
        // here.
        break;
    }
    return QStringLiteral("negotiate");
}

// Searches by way of rawValue, so the texts are written in one place. A new kind must also join
// this list, or its text would not be read back. The match is exact, and unknown text gives
// nullopt.
std::optional<CallSignal::Kind> CallSignal::kindFromRawValue(const QString& raw)
{
    for (const Kind kind : {Kind::invite, Kind::answer, Kind::hangup, Kind::ringing, Kind::candidates, Kind::negotiate}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

CallSignalling::CallSignalling(ChatSession& session, APIClient& api, std::shared_ptr<SessionClock> clock,
                               QObject* parent)
    : QObject(parent), m_session(session), m_api(api), m_clock(std::move(clock))
{
}

// The common path of all outgoing signals. Errors from resolving or sending reach the caller of
// the public method.
QCoro::Task<MessageID> CallSignalling::sendSignal(UserID peer, MessagePayload payload, bool liveOnly,
                                                  std::optional<QString> pushText)
{
    const std::optional<LocalIdentity> identity = m_session.currentIdentity();
    if (!identity)
        throw SessionError::notRegistered();
    // Fresh directories every time: a call must reach the devices that exist now.
    const ChatSession::DirectTargets targets = co_await m_session.resolveDirectTargets(*identity, peer);
    ChatSession::SendOptions options = ChatSession::directSendOptions(peer, targets.peer.dirHead, pushText.has_value());
    options.liveOnly = liveOnly;
    options.pushText = pushText;
    co_return co_await m_session.send(payload, targets.conversationID, targets.devices, options);
}

// expiresAt is in milliseconds and is compared with the receiver's clock: at exactly that moment
// the invite already counts as expired. The push text says that the sender invites to a voice
// call.
QCoro::Task<void> CallSignalling::sendCallInvite(UserID peer, QString callId, QString sdp, qint64 expiresAt)
{
    MessagePayload payload = callPayload(Kind::callInvite, callId);
    payload.sdp = sdp;
    payload.expiresAt = expiresAt;
    co_await sendSignal(peer, payload, true, QString::fromUtf8("邀请你语音通话"));
}

QCoro::Task<void> CallSignalling::sendCallAnswer(UserID peer, QString callId, QString sdp)
{
    MessagePayload payload = callPayload(Kind::callAnswer, callId);
    payload.sdp = sdp;
    co_await sendSignal(peer, payload, false, std::nullopt);
}

QCoro::Task<void> CallSignalling::sendCallRinging(UserID peer, QString callId)
{
    co_await sendSignal(peer, callPayload(Kind::callRinging, callId), false, std::nullopt);
}

QCoro::Task<void> CallSignalling::sendCallCandidates(UserID peer, QString callId, QList<CallCandidate> candidates)
{
    if (candidates.isEmpty())
        co_return;
    MessagePayload payload = callPayload(Kind::callCandidates, callId);
    // What is cut off is not sent later: of 25 candidates the last 5 are lost, so a caller with
    // more has to split them over several calls.
    payload.cands = candidates.mid(0, maxCandidates);
    co_await sendSignal(peer, payload, false, std::nullopt);
}

QCoro::Task<void> CallSignalling::sendCallNegotiate(UserID peer, QString callId, QString sdp, QString sdpType,
                                                    qint64 seq)
{
    // Checked before anything is fetched. The upper bound is the receiver's.
    if (sdp.isEmpty() || (sdpType != QLatin1String("offer") && sdpType != QLatin1String("answer")) || seq < 1)
        throw CallSendError::invalidNegotiation();
    MessagePayload payload = callPayload(Kind::callNegotiate, callId);
    payload.sdp = sdp;
    payload.sdpType = sdpType;
    payload.seq = seq;
    co_await sendSignal(peer, payload, false, std::nullopt);
}

// toDevice does not narrow the delivery. The hangup goes to the same resolved devices as other
// signals, and receiveCallSignal copies the field without comparing it, so whoever reads the
// signal has to decide whether it is meant.
QCoro::Task<void> CallSignalling::sendCallHangup(UserID peer, QString callId, QString reason,
                                                 std::optional<QString> toDevice)
{
    MessagePayload payload = callPayload(Kind::callHangup, callId);
    payload.reason = reason;
    payload.toDevice = toDevice;
    co_await sendSignal(peer, payload, false, std::nullopt);
}

QCoro::Task<MessageID> CallSignalling::sendCallLog(UserID peer, QString callId, QString outcome, qint64 durationSec)
{
    MessagePayload payload = callPayload(Kind::callLog, callId);
    payload.outcome = outcome;
    payload.durationSec = durationSec;
    // Only the exact outcome "missed" gets a text, which reads "missed call"; other outcomes go
    // without one.
    std::optional<QString> push;
    if (outcome == QLatin1String("missed"))
        push = QString::fromUtf8("未接来电");
    co_return co_await sendSignal(peer, payload, false, push);
}

// The header is taken by reference across an await, so it must outlive this coroutine. Both
// callers keep it by value in their own frames and await the result directly.
QCoro::Task<std::optional<UserID>> CallSignalling::directCallPeer(const MessageHeader& header, bool isGroup)
{
    const std::optional<LocalIdentity> identity = m_session.currentIdentity();
    if (!identity || isGroup || header.messageClass != Proto::MessageClass::persistent)
        co_return std::nullopt;
    const UserID me = identity->userID;
    const std::optional<UserID> peer = co_await m_session.directPeer(header.conversationID, header.senderUserID);
    if (!peer || *peer == me)
        co_return std::nullopt;
    // The conversation id is derived again from the two users, so the peer found by the session
    // has to fit the header. A derivation that throws counts as a mismatch.
    try {
        if (Conversation::directID(me, *peer) != header.conversationID)
            co_return std::nullopt;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    co_return peer;
}

QCoro::Task<std::optional<CallSignal>> CallSignalling::receiveCallSignal(MessagePayload payload,
                                                                         MessageHeader header, bool isGroup)
{
    const std::optional<UserID> peer = co_await directCallPeer(header, isGroup);
    // Read again after the await, since the identity may have gone in the meantime.
    const std::optional<LocalIdentity> identity = m_session.currentIdentity();
    if (!peer || !identity)
        co_return std::nullopt;
    // Signals from the own account are let through and flagged, so that one device can learn what
    // another did with the call. A sender who is neither the own user nor the peer is refused.
    const bool fromSelf = header.senderUserID == identity->userID;
    if (!fromSelf && header.senderUserID != *peer)
        co_return std::nullopt;
    if (!payload.callId)
        co_return std::nullopt;

    CallSignal signal;
    switch (payload.t) {
    case Kind::callInvite:
        if (!payload.sdp || !payload.expiresAt || m_clock->nowMillis() >= *payload.expiresAt)
            co_return std::nullopt;
        signal.kind = CallSignal::Kind::invite;
        break;
    case Kind::callAnswer:
        if (!payload.sdp)
            co_return std::nullopt;
        signal.kind = CallSignal::Kind::answer;
        break;
    case Kind::callHangup:
        if (!payload.reason)
            co_return std::nullopt;
        signal.kind = CallSignal::Kind::hangup;
        break;
    case Kind::callRinging:
        signal.kind = CallSignal::Kind::ringing;
        break;
    case Kind::callCandidates: {
        // A missing list is treated like an empty one, and a list of which sanitizing leaves
        // nothing gives no signal.
        const QList<CallCandidate> kept = CallCandidate::sanitized(payload.cands.value_or(QList<CallCandidate>{}));
        if (kept.isEmpty())
            co_return std::nullopt;
        signal.kind = CallSignal::Kind::candidates;
        signal.candidates = kept;
        break;
    }
    case Kind::callNegotiate:
        if (!validNegotiation(payload.sdp, payload.sdpType, payload.seq))
            co_return std::nullopt;
        signal.kind = CallSignal::Kind::negotiate;
        // sdpType and seq are copied for this kind alone, so other signals do not carry them even
        // if their payload did.
        signal.sdpType = payload.sdpType;
        signal.seq = payload.seq;
        break;
    // Covers the call log as well, which is not a signal and has receiveCallLog instead.
    default:
        co_return std::nullopt;
    }
    // These fields are copied whatever the kind, so a hangup that came with an sdp keeps it.
    // Readers should go by kind, not by which fields are set.
    signal.callId = *payload.callId;
    signal.sdp = payload.sdp;
    signal.expiresAt = payload.expiresAt;
    signal.reason = payload.reason;
    signal.toDevice = payload.toDevice;
    signal.peerUserID = *peer;
    signal.senderDeviceID = header.senderDeviceID;
    signal.fromSelf = fromSelf;
    signal.sentAt = QDateTime::fromMSecsSinceEpoch(header.sentAtMillis, Qt::UTC);
    signal.messageID = header.messageID;
    co_return signal;
}

// Judges the header only; the outcome and duration of the log are not looked at.
QCoro::Task<bool> CallSignalling::receiveCallLog(MessageHeader header, bool isGroup)
{
    const std::optional<UserID> peer = co_await directCallPeer(header, isGroup);
    co_return peer.has_value();
}

// C++ allows no co_await inside a catch handler, so the handler just reports to retry, and
// recovery and second attempt follow outside it. A second failure goes to the caller. The
// dereference at the end relies on failed() leaving by exception whenever needed() would then be
// false.
QCoro::Task<TurnCredentials> CallSignalling::turnCredentials()
{
    ExpiredTokenRetry retry(m_session);
    std::optional<TurnCredentials> credentials;
    try {
        credentials = co_await m_api.turnCredentials();
    } catch (...) {
        retry.failed();
    }
    if (retry.needed()) {
        co_await retry.recover();
        credentials = co_await m_api.turnCredentials();
    }
    co_return *credentials;
}

// Follows the same steps as turnCredentials. token and env must not be moved into the first
// request, because the second one needs them again.
QCoro::Task<void> CallSignalling::registerVoIPPushToken(QString token, QString env)
{
    ExpiredTokenRetry retry(m_session);
    try {
        const QCoro::Task<void> registering = m_api.registerVoIPToken(token, env);
        co_await registering;
    } catch (...) {
        retry.failed();
    }
    if (retry.needed()) {
        co_await retry.recover();
        co_await m_api.registerVoIPToken(token, env);
    }
}

QCoro::Task<void> CallSignalling::unregisterVoIPPushToken()
{
    ExpiredTokenRetry retry(m_session);
    try {
        co_await m_api.unregisterVoIPToken();
    } catch (...) {
        retry.failed();
    }
    if (retry.needed()) {
        co_await retry.recover();
        co_await m_api.unregisterVoIPToken();
    }
}

} // namespace tessarin
