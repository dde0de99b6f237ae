#pragma once

#include "Tessarin/Shell/FeatureSections.h"

namespace tessarin {

class AppModel;
class LocalImageThumbnailLoader;
class UIPerformanceMonitor;

// The contacts, discover and favorites sections over `model`; discover times its loads with
// `monitor` when there is one; `thumbnails` decodes the pictures of discover and favorites.
FeatureSections appFeatureSections(AppModel* model, UIPerformanceMonitor* monitor, LocalImageThumbnailLoader* thumbnails);

} // namespace tessarin
