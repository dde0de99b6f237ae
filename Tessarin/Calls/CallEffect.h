/*
 * Describes, as plain data, the work the state machine asks for after an event. Each kind of work
 * is a small struct, CallEffect wraps exactly one of them in a variant, and CallEffects keeps them
 * in the order they are to be performed. Nothing here acts: the coordinator looks at the kind and
 * runs the matching step. Equality is defined at every level, which lets dispatch() search a list
 * for one particular effect.
 */
#pragma once

#include "Platform/CallMedia/CallICECandidate.h"
#include "Tessarin/Calls/CallPhase.h"
#include "Tessarin/Calls/CallTimer.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tessarin {

// The work one call event asks for, performed in list order by the coordinator.
struct CallEffect {
    // Carries only the description; the runner is given the call's id separately.
    struct AcceptOffer {
        QString sdp;
        bool operator==(const AcceptOffer&) const = default;
    };
    struct AcceptAnswer {
        QString sdp;
        bool operator==(const AcceptAnswer&) const = default;
    };
    // Like the other Send effects, it names its call and peer itself, so it stays complete even if
    // the machine has moved on to another call by the time it is sent.
    struct SendInvite {
        QString callId, peer, sdp;
        qint64 expiresAt = 0;
        bool operator==(const SendInvite&) const = default;
    };
    struct SendAnswer {
        QString callId, peer, sdp;
        bool operator==(const SendAnswer&) const = default;
    };
    struct SendRinging {
        QString callId, peer;
        bool operator==(const SendRinging&) const = default;
    };
    struct SendCandidates {
        QString callId, peer;
        QList<CallICECandidate> cands;
        bool operator==(const SendCandidates&) const = default;
    };
    struct SendNegotiate {
        QString callId, peer, sdp, sdpType;
        qint64 seq = 0;
        bool operator==(const SendNegotiate&) const = default;
    };
    struct AddRemoteCandidates {
        QList<CallICECandidate> cands;
        bool operator==(const AddRemoteCandidates&) const = default;
    };
    // The sequence number is also carried by AcceptRestartOffer and SendNegotiate, but not by
    // AcceptRestartAnswer.
    struct StartRestart {
        qint64 seq = 0;
        bool operator==(const StartRestart&) const = default;
    };
    struct AcceptRestartOffer {
        QString sdp;
        qint64 seq = 0;
        bool operator==(const AcceptRestartOffer&) const = default;
    };
    struct AcceptRestartAnswer {
        QString sdp;
        bool operator==(const AcceptRestartAnswer&) const = default;
    };
    struct PlayTone {
        CallTone tone = CallTone::ended;
        bool operator==(const PlayTone&) const = default;
    };
    struct SendHangup {
        QString callId, peer, reason;
        // Optional, so a hangup without a device differs from one that names a device, also when
        // compared.
        std::optional<QString> toDevice;
        bool operator==(const SendHangup&) const = default;
    };
    struct SendCallLog {
        QString callId, peer, outcome;
        qint64 durationSec = 0;
        bool operator==(const SendCallLog&) const = default;
    };
    struct StartTimer {
        CallTimer timer = CallTimer::outgoing;
        // Fractions are allowed; runTimer() takes seconds in this form and rounds them to
        // milliseconds.
        double seconds = 0;
        bool operator==(const StartTimer&) const = default;
    };
    struct CancelTimer {
        CallTimer timer = CallTimer::outgoing;
        bool operator==(const CancelTimer&) const = default;
    };
    // Brings its own UUID, so the ended call can be named without reading the machine's current
    // one.
    struct ReportEnded {
        CallEndReason reason = CallEndReason::hangup;
        QString callUUID;
        bool operator==(const ReportEnded&) const = default;
    };
    // An effect without fields: any two are equal, so searching a list for it tests only whether
    // that kind is present.
    struct PrepareMedia {
        bool operator==(const PrepareMedia&) const = default;
    };
    struct CreateOffer {
        bool operator==(const CreateOffer&) const = default;
    };
    struct CloseMedia {
        bool operator==(const CloseMedia&) const = default;
    };
    struct StopTone {
        bool operator==(const StopTone&) const = default;
    };
    struct EnableCallAudio {
        bool operator==(const EnableCallAudio&) const = default;
    };
    struct StartRinging {
        bool operator==(const StartRinging&) const = default;
    };
    struct StopRinging {
        bool operator==(const StopRinging&) const = default;
    };
    struct ReportIncoming {
        bool operator==(const ReportIncoming&) const = default;
    };
    struct ReportOutgoing {
        bool operator==(const ReportOutgoing&) const = default;
    };
    struct ReportOutgoingConnected {
        bool operator==(const ReportOutgoingConnected&) const = default;
    };

    using Value = std::variant<AcceptOffer, AcceptAnswer, SendInvite, SendAnswer, SendRinging, SendCandidates,
                               SendNegotiate, AddRemoteCandidates, StartRestart, AcceptRestartOffer,
                               AcceptRestartAnswer, PlayTone, SendHangup, SendCallLog, StartTimer, CancelTimer,
                               ReportEnded, PrepareMedia, CreateOffer, CloseMedia, StopTone, EnableCallAudio,
                               StartRinging, StopRinging, ReportIncoming, ReportOutgoing, ReportOutgoingConnected>;

    // Deliberately implicit, so a case such as SendRinging can be put straight into a CallEffects
    // list. The constraint rejects types the variant cannot hold at the call itself instead of
    // inside the constructor. With no default constructor, an effect cannot exist without a kind.
    template <typename Case>
        requires std::is_constructible_v<Value, Case>
    CallEffect(Case value) : value(std::move(value))
    {
    }

    // Gives null when the effect holds another kind, so the result must be tested before use. The
    // pointer refers into this effect and must not outlive it.
    template <typename Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }

    // Equal means the same kind and equal fields: two StartTimer effects for one timer with 5 and
    // 10 seconds differ.
    bool operator==(const CallEffect&) const = default;

    // A new kind must be added to the variant above and also needs a perform() overload in the
    // coordinator.
    Value value;
};

using CallEffects = QList<CallEffect>;

} // namespace tessarin
