#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// Voice messages: the composer's recording strip while the microphone opens, while recording
// a test tone and under the pointer; the voice bubbles of sent and received messages, one of
// them sent by `peer` and downloaded on a click.
void shootVoiceScreens(const TourShot& shoot, AppModel* model, AppModel* peer);

} // namespace tessarin
