#pragma once

#include "tools/screenshot-tour/AccountTour.h"

class QWidget;

namespace tessarin {

class AppModel;
class AppPreferences;

// A group chat with its information panel open while the appearance switches to dark and back:
// the header, the bubbles and the panel follow without reopening the chat.
void shootAppearanceSwitch(const TourShot& shoot, QWidget* window, AppModel* model, AppPreferences* preferences);

} // namespace tessarin
