#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tessarin {

class AppModel;
class MainWindow;

using TourShot = std::function<void(const QString& name, QWidget* widget)>;

// Shoots the widget once more after a switch to dark while it is open, then switches back to light.
void shootSwitchedToDark(const TourShot& shoot, const QString& name, QWidget* widget);
// Types a name and an invite into the first-run page in the window, shows a refusal, then
// starts the registration through the page; false when the page is not shown.
bool shootOnboarding(const TourShot& shoot, MainWindow* window, AppModel* model, const QString& username);
// Relogin page, QR code, safety sheets of the first contact, then the lock page and its
// password dialog (the model stays locked).
void shootAccountScreens(const TourShot& shoot, MainWindow* window, AppModel* model);

} // namespace tessarin
