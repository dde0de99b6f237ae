#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The conversation list (pinned open and folded, a search with hits, empty), the add-friend and
// new-group sheets and conversation avatars of one to nine members.
void shootContactsScreens(const TourShot& shoot, MainWindow* window, AppModel* model);

} // namespace tessarin
