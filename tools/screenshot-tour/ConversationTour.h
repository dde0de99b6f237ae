#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The conversation page in its states: a direct chat, a group with the mention picker,
// selection mode, the drop highlight, the information panel inline and as a drawer, the
// safety-number warning and the compact layout.
void shootConversationScreens(const TourShot& shoot, AppModel* model);

} // namespace tessarin
