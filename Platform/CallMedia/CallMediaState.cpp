/*
 * Converts raw state numbers to media states and states to their names, with failed as the answer
 * for whatever is unknown.
 */
#include "Platform/CallMedia/CallMediaState.h"

namespace tessarin {

CallMediaState callMediaStateFromRaw(int raw)
{
    // The bound must match the six enumerators: 2 becomes connected, while -1 and 6 become failed.
    if (raw < 0 || raw >= 6)
        return CallMediaState::failed;
    return static_cast<CallMediaState>(raw);
}

QString callMediaStateName(CallMediaState state)
{
    switch (state) {
    case CallMediaState::new_: return QStringLiteral("new");
    case CallMediaState::connecting: return QStringLiteral("connecting");
    case CallMediaState::connected: return QStringLiteral("connected");
    case CallMediaState::disconnected: return QStringLiteral("disconnected");
    case CallMediaState::failed: return QStringLiteral("failed");
    case CallMediaState::closed: return QStringLiteral("closed");
    }
    return QStringLiteral("failed");
}

} // namespace tessarin
