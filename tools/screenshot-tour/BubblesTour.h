#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// Message bubbles of every kind and state, notices, quotes and translations, and the forward
// window over the model's conversations.
void shootBubbleScreens(const TourShot& shoot, AppModel* model);

} // namespace tessarin
