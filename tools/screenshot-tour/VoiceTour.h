#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// Voice messages: the composer's recording strip while the microphone opens, while recording
// a test tone and under the pointer; the voice bubbles of sent and received messages.
void shootVoiceScreens(const TourShot& shoot, AppModel* model);

} // namespace tessarin
