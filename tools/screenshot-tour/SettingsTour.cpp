#include "tools/screenshot-tour/SettingsTour.h"

#include "Tessarin/App/AppPreferences.h"
#include "Tessarin/Settings/SettingsView.h"
#include "Tessarin/Settings/SettingsWindow.h"
#include "Tessarin/Shell/MainWindow.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace tessarin {

namespace {
void settleDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

SettingsView* settingsView(SettingsWindow* window) { return qobject_cast<SettingsView*>(window->content()); }
} // namespace

void shootSettingsScreens(const TourShot& shoot, MainWindow* window, AppPreferences* preferences)
{
    SettingsWindow* settings = window->showSettings();
    SettingsView* view = settingsView(settings);
    if (!view)
        return;
    shoot(QStringLiteral("settings-01-account-page"), settings);
    view->select(SettingsPage::notifications);
    settleDeletes();
    shoot(QStringLiteral("settings-02-notifications"), settings);
    QScrollBar* scroll = view->detail()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    shoot(QStringLiteral("settings-03-notifications-end"), settings);

    preferences->update([](AppPreferenceValues& v) {
        v.notificationsEnabled = false;
        v.notificationPreview = NotificationPreview::hidden;
        v.appearance = AppAppearance::dark;
    });
    settings->close();
    settleDeletes();
    settings = window->showSettings();
    settingsView(settings)->select(SettingsPage::notifications);
    settleDeletes();
    shoot(QStringLiteral("settings-04-notifications-dark"), settings);
    preferences->update([](AppPreferenceValues& v) {
        v.notificationsEnabled = true;
        v.notificationPreview = NotificationPreview::full;
        v.appearance = AppAppearance::system;
    });

    settings->close();
    settleDeletes();
}

void shootLockedSettings(const TourShot& shoot, MainWindow* window)
{
    SettingsWindow* settings = window->showSettings();
    shoot(QStringLiteral("settings-05-locked"), settings);
    settings->close();
    settleDeletes();
}

} // namespace tessarin
