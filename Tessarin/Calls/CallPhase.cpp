/*
 * Gives call end reasons and directions fixed text names, spelled like their enumerators. The
 * switch has no default, so a compiler that warns about unhandled enumerators can point to a
 * reason added without a name.
 */
#include "Tessarin/Calls/CallPhase.h"

namespace tessarin {

QString callEndReasonName(CallEndReason reason)
{
    switch (reason) {
    case CallEndReason::hangup: return QStringLiteral("hangup");
    case CallEndReason::declined: return QStringLiteral("declined");
    case CallEndReason::busy: return QStringLiteral("busy");
    case CallEndReason::cancelled: return QStringLiteral("cancelled");
    case CallEndReason::noAnswer: return QStringLiteral("noAnswer");
    case CallEndReason::failed: return QStringLiteral("failed");
    case CallEndReason::answeredElsewhere: return QStringLiteral("answeredElsewhere");
    case CallEndReason::remoteHangup: return QStringLiteral("remoteHangup");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QString callDirectionName(CallDirection direction)
{
    return direction == CallDirection::outgoing ? QStringLiteral("outgoing") : QStringLiteral("incoming");
}

} // namespace tessarin
