/*
 * Identifies the call's timers and tones, without durations or sounds.
 */
#pragma once

#include <QHashFunctions>

namespace tessarin {

enum class CallTimer { outgoing, incoming, connecting, disconnected, ringingHint, restart };

enum class CallTone { ringback, busy, ended };

} // namespace tessarin
