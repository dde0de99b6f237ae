#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

class AppModel;
class AppPreferences;

// The chat-history window of a direct chat whose contact is noted as "张三", opened as the
// conversation opens it, drawn under a strip with its window title (offscreen windows have no
// title bar), in light and dark, and once more with a remark far longer than its title band; and
// a page of long texts scrolled into it, in light and dark.
void shootHistoryWindow(const TourShot& shoot, AppModel* model, AppPreferences* preferences);

} // namespace tessarin
