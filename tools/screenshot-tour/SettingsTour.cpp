#include "tools/screenshot-tour/SettingsTour.h"

#include "Tessarin/App/AppPreferences.h"
#include "Tessarin/Settings/AccountSettingsView.h"
#include "Tessarin/Settings/AccountStorageSheet.h"
#include "Tessarin/Settings/SettingsView.h"
#include "Tessarin/Settings/SettingsWindow.h"
#include "Tessarin/Shell/MainWindow.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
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

// The account page once measured, its storage sheet and the logout question.
void shootAccountPage(const TourShot& shoot, SettingsWindow* settings, SettingsView* view)
{
    view->select(SettingsPage::account);
    settleDeletes();
    auto* page = qobject_cast<AccountSettingsView*>(view->currentPage());
    if (!page)
        return;
    tourWaitUntil([page] { return page->usage().has_value(); });
    shoot(QStringLiteral("settings-10-account"), settings);
    QScrollBar* scroll = view->detail()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    shoot(QStringLiteral("settings-11-account-end"), settings);
    scroll->setValue(0);
    page->manageStorageButton()->click();
    if (AccountStorageSheet* sheet = page->storageSheet()) {
        shoot(QStringLiteral("settings-12-account-storage"), sheet);
        sheet->close();
        settleDeletes();
    }
    page->logoutButton()->click();
    if (QMessageBox* question = page->logoutConfirmation()) {
        shoot(QStringLiteral("settings-13-account-logout"), question);
        question->reject();
        settleDeletes();
    }
}
} // namespace

void shootSettingsScreens(const TourShot& shoot, MainWindow* window, AppPreferences* preferences)
{
    SettingsWindow* settings = window->showSettings();
    SettingsView* view = settingsView(settings);
    if (!view)
        return;
    shoot(QStringLiteral("settings-01-account-page"), settings);
    shootAccountPage(shoot, settings, view);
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
