#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Payload/CallCandidate.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// One received call signal as the coordinator takes it in.
struct ReceivedCallSignal {
    enum class Kind { invite, answer, hangup, ringing, candidates, negotiate };

    Kind kind = Kind::invite;
    QString callId;
    std::optional<QString> sdp;
    std::optional<QList<CallCandidate>> candidates;
    std::optional<QString> sdpType;
    std::optional<qint64> seq;
    std::optional<qint64> expiresAt;
    std::optional<QString> reason;
    std::optional<QString> toDevice;
    UserID peerUserID;
    DeviceID senderDeviceID;
    // Sent by another device of this user's own account.
    bool fromSelf = false;
    // The message that carried the signal; an invite's call UUID is made from it.
    MessageID messageID;

    static QString kindName(Kind kind);
};

} // namespace tessarin
