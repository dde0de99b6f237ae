#pragma once

#include "Tessarin/Design/MomentLinkActions.h"
#include "Tessarin/Platform/WebEngine/WebEngineSandbox.h"

#include <QString>
#include <QUrl>

class QWidget;

namespace tessarin {

class AppModel;
class AppPreferences;
class MomentLinkPreview;

// Whether a post's link opens in the in-app page: only when links do not go to the browser, the
// page takes the address and the web engine can start here (as root with its sandbox on it
// would end the process; the link goes to the browser instead).
bool momentLinkOpensInApp(const QUrl& url, bool useDefaultBrowser,
                          const WebEngineSandbox& sandbox = WebEngineSandbox::current());
// Opens a link in the in-app page (through the model) or in the default browser; true when it
// went to the in-app page.
bool openMomentLink(AppModel& model, bool useDefaultBrowser, const QUrl& url);
// The in-app page of the link of the post `postID`, as a sheet over `over`'s window (a window of
// its own without one), whose favorite button saves that post.
MomentLinkPreview* presentMomentPostLink(AppModel* model, const QUrl& url, const QString& postID, QWidget* over);
// Opens the link of the post `postID` in its sheet or in the default browser; true when it went
// to the sheet.
bool openMomentPostLink(AppModel* model, bool useDefaultBrowser, const QUrl& url, const QString& postID, QWidget* over);
// The application's link actions for every page that shows post cells, with the preference as
// it is at each click (links go to the browser without preferences); the sheet opens over the
// window in front.
MomentLinkActions momentLinkActions(AppModel* model, const AppPreferences* preferences);

} // namespace tessarin
