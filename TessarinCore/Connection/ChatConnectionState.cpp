/*
 * Turns a connection state into short log text; only the waiting state adds its attempt number,
 * and a kind outside the enum gives a null string.
 */
#include "TessarinCore/Connection/ChatConnectionState.h"

namespace tessarin {

QString ChatConnectionState::description() const
{
    switch (kind) {
    case Kind::idle:
        return QStringLiteral("idle");
    case Kind::connecting:
        return QStringLiteral("connecting");
    case Kind::connected:
        return QStringLiteral("connected");
    case Kind::waitingToReconnect:
        return QStringLiteral("waitingToReconnect(attempt: %1)").arg(attempt);
    case Kind::stopped:
        return QStringLiteral("stopped");
    }
    return {};
}

} // namespace tessarin
