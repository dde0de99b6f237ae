#pragma once

#include "Tessarin/Shell/FeatureSections.h"

namespace tessarin {

class AppModel;
class UIPerformanceMonitor;

// The contacts, discover and favorites sections over `model`; discover times its loads with
// `monitor` when there is one.
FeatureSections appFeatureSections(AppModel* model, UIPerformanceMonitor* monitor);

} // namespace tessarin
