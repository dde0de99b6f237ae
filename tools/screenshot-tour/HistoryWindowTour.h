#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

class AppModel;

// The chat-history window of a direct chat whose contact is noted as "张三", opened as the
// conversation opens it, drawn under a strip with its window title (offscreen windows have no
// title bar).
void shootHistoryWindow(const TourShot& shoot, AppModel* model);

} // namespace tessarin
