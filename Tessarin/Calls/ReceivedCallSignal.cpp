/*
 * Gives each signal kind its fixed lower-case name; a value outside the enum gives a null string.
 * With no default case, compilers can warn when a new kind is left out.
 */
#include "Tessarin/Calls/ReceivedCallSignal.h"

namespace tessarin {

QString ReceivedCallSignal::kindName(Kind kind)
{
    switch (kind) {
    case Kind::invite: return QStringLiteral("invite");
    case Kind::answer: return QStringLiteral("answer");
    case Kind::hangup: return QStringLiteral("hangup");
    case Kind::ringing: return QStringLiteral("ringing");
    case Kind::candidates: return QStringLiteral("candidates");
    case Kind::negotiate: return QStringLiteral("negotiate");
    }
    return {};
}

} // namespace tessarin
