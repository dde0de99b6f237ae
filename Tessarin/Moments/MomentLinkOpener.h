#pragma once

#include "Tessarin/Moments/MomentLinkActions.h"

#include <QUrl>

namespace tessarin {

class AppModel;
class AppPreferences;

// Whether a post's link opens in the in-app page: only when links do not go to the browser and
// the page takes the address.
bool momentLinkOpensInApp(const QUrl& url, bool useDefaultBrowser);
// Opens a post's link in the in-app page (through the model) or in the default browser; true
// when it went to the in-app page.
bool openMomentLink(AppModel& model, bool useDefaultBrowser, const QUrl& url);
// The application's link actions for every page that shows post cells, with the preference as
// it is at each click (links go to the browser without preferences).
MomentLinkActions momentLinkActions(AppModel* model, const AppPreferences* preferences);

} // namespace tessarin
