#pragma once

#include "tools/screenshot-tour/ProfileTour.h"

namespace tessarin {

// The "我的朋友圈" sheet without posts and with the user's posts, a post's detail page with its
// delete control, the deletion's confirmation and the notice once the post is deleted. Needs
// own posts with photos (the profile screens publish one) and deletes the newest own post.
void shootOwnMomentsScreens(const TourShot& shoot, AppModel* model);

} // namespace tessarin
