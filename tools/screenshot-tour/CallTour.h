#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

class MicrophoneModeMonitor;

// The call window through each phase of a call with "张三", as the shell shows it: ringing here,
// calling, the peer's device ringing, connecting, active (muted, poor network, reconnecting) and
// declined. The coordinator's snapshot is set directly, so no media is needed.
void shootCallScreens(const TourShot& shoot, MicrophoneModeMonitor& microphoneMode);

} // namespace tessarin
