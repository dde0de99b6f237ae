/*
 * Defines the vocabulary for a call's direction, its progress and the cause of its end. A phase is
 * built through the static makers, so a reason is passed in only together with an ended phase.
 */
#pragma once

#include <QString>

namespace tessarin {

enum class CallDirection { outgoing, incoming };

enum class CallEndReason { hangup, declined, busy, cancelled, noAnswer, failed, answeredElsewhere, remoteHangup };

// A call's phase; an ended phase carries its reason.
struct CallPhase {
    enum class Kind { ended, outgoing, incoming, connecting, active };

    Kind kind = Kind::outgoing;
    CallEndReason reason = CallEndReason::hangup; // meaningful only when ended

    static CallPhase ended(CallEndReason why) { return {Kind::ended, why}; }
    static CallPhase outgoing() { return {Kind::outgoing}; }
    static CallPhase incoming() { return {Kind::incoming}; }
    static CallPhase connecting() { return {Kind::connecting}; }
    static CallPhase active() { return {Kind::active}; }

    bool isEnded() const { return kind == Kind::ended; }
    bool isLive() const { return kind != Kind::ended; }

    // The reason counts only between ended phases: ended(busy) differs from ended(failed), while
    // two active phases are equal whatever reason they hold.
    bool operator==(const CallPhase& other) const
    {
        return kind == other.kind && (kind != Kind::ended || reason == other.reason);
    }
};

QString callEndReasonName(CallEndReason reason);
QString callDirectionName(CallDirection direction);

} // namespace tessarin
