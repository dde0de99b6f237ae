#pragma once

#include "tools/screenshot-tour/AccountTour.h"

namespace tessarin {

class AppPreferences;

// A peer whose name and file names are markup, entities, an <img> of /dev/zero, bidirectional
// overrides and a very long name, in light and dark: the open chat with its file cards, a file
// card's tooltip, the information sidebar, a group's member grid and the removal question. Every
// text shows as typed. `peerUserIDHex` names the hostile peer of the direct conversation.
void shootHostilePeerScreens(const TourShot& shoot, AppModel* model, AppPreferences* preferences,
                             const QString& peerUserIDHex);

} // namespace tessarin
