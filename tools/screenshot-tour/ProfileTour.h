#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tessarin {

class AppModel;

using TourShot = std::function<void(const QString& name, QWidget* widget)>;

// The own profile card (signed out, without and with own moment photos), the account and
// devices sheet before and after copying the user ID, and the avatar editor. Publishes one
// moment with photos as the signed-in user.
void shootProfileScreens(const TourShot& shoot, AppModel* model);

} // namespace tessarin
