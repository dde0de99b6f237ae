/*
 * Defines the one value type in which everything that can happen to a call is handed to the state
 * machine. Each case is a small plain struct, and the event wraps exactly one of them in a
 * variant. A producer builds a case and lets it convert to an event, as the effect runner does
 * before each dispatch; a consumer asks for a case through as() and gets null when the event holds
 * another. Events compare by value, case and fields together.
 */
#pragma once

#include "Platform/CallMedia/CallICECandidate.h"
#include "Tessarin/Calls/CallTimer.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tessarin {

// Everything that happens to a call, one at a time, as the state machine sees it. fromSelf marks
// a signal sent by another device of this user's own account.
struct CallEvent {
    struct Start {
        QString callId, callUUID, peer;
        bool operator==(const Start&) const = default;
    };
    struct Invite {
        QString callId, callUUID, peer, senderDevice;
        bool fromSelf = false;
        QString sdp;
        qint64 expiresAt = 0;
        bool operator==(const Invite&) const = default;
    };
    struct Answer {
        QString callId, peer, senderDevice;
        bool fromSelf = false;
        QString sdp;
        bool operator==(const Answer&) const = default;
    };
    // toDevice is optional, so a hangup that names no device stays distinct from one that names an
    // empty string.
    struct RemoteHangup {
        QString callId, peer, senderDevice;
        bool fromSelf = false;
        QString reason;
        std::optional<QString> toDevice;
        QString localDevice;
        bool operator==(const RemoteHangup&) const = default;
    };
    struct MediaPrepared {
        QString callId;
        bool operator==(const MediaPrepared&) const = default;
    };
    // These cases are filled by position, and callId and sdp are both strings, so swapping them
    // would still compile.
    struct OfferCreated {
        QString callId, sdp;
        bool operator==(const OfferCreated&) const = default;
    };
    struct AnswerCreated {
        QString callId, sdp;
        bool operator==(const AnswerCreated&) const = default;
    };
    struct Ringing {
        QString callId, peer, senderDevice;
        bool fromSelf = false;
        bool operator==(const Ringing&) const = default;
    };
    struct Candidates {
        QString callId, peer, senderDevice;
        bool fromSelf = false;
        QList<CallICECandidate> cands;
        bool operator==(const Candidates&) const = default;
    };
    // sdpType is plain text, not an enum, and seq tells which restart the description belongs to.
    struct Negotiate {
        QString callId, peer, senderDevice;
        bool fromSelf = false;
        QString sdp, sdpType;
        qint64 seq = 0;
        bool operator==(const Negotiate&) const = default;
    };
    struct LocalCandidates {
        QString callId;
        QList<CallICECandidate> cands;
        bool operator==(const LocalCandidates&) const = default;
    };
    // Raised alike after an invite, an answer and a restart description, with nothing in it to
    // tell them apart.
    struct LocalDescriptionSent {
        QString callId;
        bool operator==(const LocalDescriptionSent&) const = default;
    };
    // Raised for a first answer and for a restart answer. It carries no seq, so the runner checks
    // the restart before raising it.
    struct RemoteDescriptionApplied {
        QString callId;
        bool operator==(const RemoteDescriptionApplied&) const = default;
    };
    // Here seq stands between callId and sdp, an order that positional initialisation relies on.
    struct RestartOfferCreated {
        QString callId;
        qint64 seq = 0;
        QString sdp;
        bool operator==(const RestartOfferCreated&) const = default;
    };
    struct RestartAnswerCreated {
        QString callId;
        qint64 seq = 0;
        QString sdp;
        bool operator==(const RestartAnswerCreated&) const = default;
    };
    struct Signaling {
        bool online = true;
        bool operator==(const Signaling&) const = default;
    };
    // The callId lets a timer that fires late be told from one belonging to a newer call.
    struct Timer {
        CallTimer timer = CallTimer::outgoing;
        QString callId;
        bool operator==(const Timer&) const = default;
    };
    struct Accept {
        bool operator==(const Accept&) const = default;
    };
    struct Decline {
        bool operator==(const Decline&) const = default;
    };
    struct HangUp {
        bool operator==(const HangUp&) const = default;
    };
    // The media cases, like Accept, Decline and HangUp, carry no callId. Whoever raises one must
    // first make sure that it concerns the current call.
    struct MediaConnected {
        bool operator==(const MediaConnected&) const = default;
    };
    struct MediaInterrupted {
        bool operator==(const MediaInterrupted&) const = default;
    };
    struct MediaFailed {
        bool operator==(const MediaFailed&) const = default;
    };

    using Value = std::variant<Start, Invite, Answer, RemoteHangup, MediaPrepared, OfferCreated, AnswerCreated,
                               Ringing, Candidates, Negotiate, LocalCandidates, LocalDescriptionSent,
                               RemoteDescriptionApplied, RestartOfferCreated, RestartAnswerCreated, Signaling, Timer,
                               Accept, Decline, HangUp, MediaConnected, MediaInterrupted, MediaFailed>;

    // Deliberately not explicit, so a case can be assigned straight to an event. The constraint
    // removes this constructor for types the variant cannot hold, instead of failing inside its
    // body.
    template <typename Case>
        requires std::is_constructible_v<Value, Case>
    CallEvent(Case value) : value(std::move(value))
    {
    }

    // The pointer refers into this event, so it must not outlive it. Asking for a type that is not
    // one of the cases does not compile.
    template <typename Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }

    // Compares the variants, which in turn needs operator== on every case; that is why even the
    // empty structs declare one, and a new case must too.
    bool operator==(const CallEvent&) const = default;

    Value value;
};

} // namespace tessarin
