#pragma once

#include "Tessarin/Calls/CallCoordinator.h"

namespace tessarin {

// The folder holding the call tones and the ring: TESSARIN_CALL_SOUNDS when set, else the one the
// build made.
QString callSoundFolder();

// What the application gives its coordinator: real engines, the system clock, GStreamer sounds.
CallCoordinator::Dependencies productionCallDependencies(std::shared_ptr<CallSignalChannel> session);

} // namespace tessarin
