#pragma once

#include "tools/screenshot-tour/AccountTour.h"

class QWidget;

namespace tessarin {

class AppModel;
class AppPreferences;

// The chat timeline's screens: a long conversation read back to its first message (light and
// dark) and down again, the quote bar and its popover, the
// information sidebar of a direct chat, a group and the self chat, and the history window with
// results, without any and with an error.
void shootTimelineScreens(const TourShot& shoot, QWidget* window, AppModel* model, AppPreferences* preferences);

} // namespace tessarin
