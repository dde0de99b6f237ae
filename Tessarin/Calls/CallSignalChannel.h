#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/API/CallRecords.h"
#include "TessarinKit/Payload/CallCandidate.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace tessarin {

// What the call coordinator needs of the session: the seven call sends, TURN credentials and this
// device's id. Each send seals one call payload for the peer's verified devices and this user's
// other devices; failures are thrown.
class CallSignalChannel {
public:
    virtual ~CallSignalChannel() = default;

    virtual QCoro::Task<void> sendCallInvite(UserID peer, QString callId, QString sdp, qint64 expiresAt) = 0;
    virtual QCoro::Task<void> sendCallAnswer(UserID peer, QString callId, QString sdp) = 0;
    virtual QCoro::Task<void> sendCallRinging(UserID peer, QString callId) = 0;
    virtual QCoro::Task<void> sendCallCandidates(UserID peer, QString callId, QList<CallCandidate> candidates) = 0;
    virtual QCoro::Task<void> sendCallNegotiate(UserID peer, QString callId, QString sdp, QString sdpType,
                                                qint64 seq) = 0;
    virtual QCoro::Task<void> sendCallHangup(UserID peer, QString callId, QString reason,
                                             std::optional<QString> toDevice) = 0;
    virtual QCoro::Task<MessageID> sendCallLog(UserID peer, QString callId, QString outcome, qint64 durationSec) = 0;
    virtual QCoro::Task<TurnCredentials> turnCredentials() = 0;
    // This device's id, absent without a signed-in identity.
    virtual QCoro::Task<std::optional<DeviceID>> currentDeviceID() = 0;
};

} // namespace tessarin
