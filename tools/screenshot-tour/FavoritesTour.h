#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

// The favorites section empty, with every kind listed, a search without hits, compact kinds and
// results, the detail of each kind, the note editor and the send sheet.
void shootFavoritesScreens(const TourShot& shoot, MainWindow* window, AppModel* model);

} // namespace tessarin
