#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// A few screens again under the English interface, while the model is ready: the chats with a
// conversation open, the contacts, the onboarding form, the device-removed screen. Chinese is
// back afterwards.
void shootEnglishScreens(const TourShot& shoot, AppModel* model);

} // namespace tessarin
