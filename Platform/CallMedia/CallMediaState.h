#pragma once

#include <QString>

namespace tessarin {

// The media state an engine reports; the order follows the peer-connection state values.
enum class CallMediaState { new_, connecting, connected, disconnected, failed, closed };

// A raw state value of 6 or more is a failure.
CallMediaState callMediaStateFromRaw(int raw);
QString callMediaStateName(CallMediaState state);

} // namespace tessarin
