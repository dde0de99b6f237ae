#pragma once

#include "Tessarin/Shell/FeatureSections.h"

namespace tessarin {

class AppModel;
class LocalImageThumbnailLoader;
class ProfileAvatarStore;
class UIPerformanceMonitor;

// The contacts, discover and favorites sections over `model`, the screens of its sign-in, unlock
// and revoked phases and the hooks that open its galleries, web pages, media and device-link
// sheets. Discover times its loads with `monitor` when there is one; `thumbnails` decodes the
// pictures of discover and favorites; `avatarStore` holds the users' avatars.
FeatureSections appFeatureSections(AppModel* model, UIPerformanceMonitor* monitor, LocalImageThumbnailLoader* thumbnails,
                                   ProfileAvatarStore* avatarStore);

} // namespace tessarin
