#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The discover section's moments feed: empty, with a friend's text and image posts and an own
// post with a link, scrolled under the top bar, the like and comment menu, the comment input,
// a post with likes, comments and a reply input, the own comment's popover, the comment input
// with an error while sending, the activity popover (and empty), a post whose signature did not
// verify, and the compact layout's two columns.
void shootMomentsScreens(const TourShot& shoot, MainWindow* window, AppModel* model, AppModel* friendModel);

} // namespace tessarin
