#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

class AppPreferences;
class MicrophoneModeMonitor;

// The call window through each phase of a call with "张三", as the shell shows it: ringing here,
// calling, the peer's device ringing, connecting, active (muted, poor network, reconnecting,
// without a microphone, without any audio device, the last also in the dark appearance) and
// declined. The coordinator's snapshot is set directly, so no media is needed.
void shootCallScreens(const TourShot& shoot, MicrophoneModeMonitor& microphoneMode, AppPreferences* preferences);

} // namespace tessarin
