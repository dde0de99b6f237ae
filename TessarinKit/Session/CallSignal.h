#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Payload/CallCandidate.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// One received call signal as the application sees it; call logs are stored messages instead.
struct CallSignal {
    enum class Kind { invite, answer, hangup, ringing, candidates, negotiate };
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString& raw);

    Kind kind = Kind::invite;
    QString callId;
    std::optional<QString> sdp;
    std::optional<QList<CallCandidate>> candidates;
    std::optional<QString> sdpType;
    std::optional<qint64> seq;
    std::optional<qint64> expiresAt;
    std::optional<QString> reason;
    std::optional<QString> toDevice;
    UserID peerUserID;       // the other party, also for a signal from an own other device
    DeviceID senderDeviceID;
    bool fromSelf = false;   // sent by another device of this account
    QDateTime sentAt;
    MessageID messageID;
    bool operator==(const CallSignal&) const = default;
};

} // namespace tessarin
