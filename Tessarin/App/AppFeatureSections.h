#pragma once

#include "Tessarin/Shell/FeatureSections.h"

namespace tessarin {

class AppModel;

// The contacts, discover and favorites sections over `model`.
FeatureSections appFeatureSections(AppModel* model);

} // namespace tessarin
