/*
 * Walks through the settings window and shoots its pages, sheets and questions, then the release
 * notes card, in light, dark and English. A scene usually selects a page, lets the replaced
 * widgets be deleted, fetches the current page again and drives it through its buttons or methods.
 * Pages read colours and texts when they are made, so preferences are changed first and the window
 * is opened anew afterwards. Most scenes share the caller's preferences and set them to fixed
 * values at the end, so the order of steps matters; one English scene uses preferences of its own.
 */
#include "tools/screenshot-tour/SettingsTour.h"

#include "Tessarin/App/MainWindow.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Services/DirectUpdater.h"
#include "Tessarin/Settings/AboutSettingsView.h"
#include "Tessarin/Settings/AccountDeregisterDialog.h"
#include "Tessarin/Settings/AccountSettingsView.h"
#include "Tessarin/Settings/AccountStorageSheet.h"
#include "Tessarin/Settings/DirectWhatsNewPresentation.h"
#include "Tessarin/Settings/GeneralSettingsView.h"
#include "Tessarin/Settings/SettingsInfoSheet.h"
#include "Tessarin/Settings/SettingsView.h"
#include "Tessarin/Settings/SettingsWindow.h"
#include "Tessarin/Settings/ShortcutSettingsView.h"
#include "Tessarin/Settings/TranslationLanguagePackagesView.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

namespace tessarin {

namespace {
// `processEvents()` alone may leave objects waiting that were released with `deleteLater()`, as
// the loop that would delete them hasn't been reached again. They are therefore deleted explicitly
// first, and the events this causes run after. Call it after closing or replacing a widget, and
// don't use older pointers to that widget afterwards.
void settleDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Null when the window's content is some other widget.
SettingsView* settingsView(SettingsWindow* window) { return qobject_cast<SettingsView*>(window->content()); }

// The account page once measured, its storage sheet and the logout question.
void shootAccountPage(const TourShot& shoot, SettingsWindow* settings, SettingsView* view)
{
    view->select(SettingsPage::account);
    settleDeletes();
    // Fetched only after the old page has been cleared away. If another kind of page is shown, the
    // scene ends without shots.
    auto* page = qobject_cast<AccountSettingsView*>(view->currentPage());
    if (!page)
        return;
    // The usage is measured while the page is already open; shooting earlier would show it without
    // the figures.
    tourWaitUntil([page] { return page->usage().has_value(); });
    shoot(QStringLiteral("settings-10-account"), settings);
    // The scroll bar belongs to the view's detail area around the page, not to the page itself.
    QScrollBar* scroll = view->detail()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    shoot(QStringLiteral("settings-11-account-end"), settings);
    scroll->setValue(0);
    // The click returns with the sheet still open, which is what allows the shot; if no sheet came
    // up, this part is passed over.
    page->manageStorageButton()->click();
    if (AccountStorageSheet* sheet = page->storageSheet()) {
        shoot(QStringLiteral("settings-12-account-storage"), sheet);
        sheet->close();
        settleDeletes();
    }
    page->logoutButton()->click();
    if (QMessageBox* question = page->logoutConfirmation()) {
        shoot(QStringLiteral("settings-13-account-logout"), question);
        // Turned down and not accepted, as the scenes that follow still show this account.
        question->reject();
        settleDeletes();
    }
    // What a sign-out asks when only the server says this device is gone.
    page->askToEraseGoneDevice(false);
    if (QMessageBox* question = page->goneDeviceConfirmation()) {
        shoot(QStringLiteral("settings-13a-account-gone-device"), question);
        question->reject();
        settleDeletes();
    }
    // What the account's last device asks next, the name typed.
    AccountDeregisterDialog deregister(QStringLiteral("ann"));
    // The dialog lives on the stack, so it must not delete itself when closed.
    deregister.setAttribute(Qt::WA_DeleteOnClose, false);
    deregister.show();
    // The same name the dialog was built with, so the shot shows it with a matching entry.
    deregister.nameField()->setText(QStringLiteral("ann"));
    shoot(QStringLiteral("settings-17-account-deregister"), &deregister);
}

// A fresh settings window on `page`: pages read their colours and texts when they are made.
SettingsView* openSettingsOn(MainWindow* window, SettingsPage page)
{
    // The window is only fresh if the previous one was closed and deleted, which is why
    // `shootShortcutAndAboutPages` ends with `closeSettings`. Returns null if the window holds no
    // settings view.
    SettingsWindow* settings = window->showSettings();
    SettingsView* view = settingsView(settings);
    if (view) {
        view->select(page);
        settleDeletes();
    }
    return view;
}

void closeSettings(MainWindow* window)
{
    // Does nothing but settle when no settings window is open, so it can be called at any time.
    if (SettingsWindow* settings = window->settingsWindow())
        settings->close();
    settleDeletes();
}

// The About page as the settings window shows it, with the export going to `folder`.
void shootAboutExports(const TourShot& shoot, const QString& prefix, AppPreferences* preferences, const QString& folder,
                       bool switchedToDark = false)
{
    QWidget frame;
    frame.resize(600, 640);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(40, 36, 40, 36);
    QString target = QDir(folder).filePath(QStringLiteral("Tessarin-diagnostics.txt"));
    DirectUpdater updater(preferences->settings(), [] { return QUrl(); });
    // Captures `target` by reference: assigning a new path below redirects the next export of the
    // same page without building another one.
    auto* about = new AboutSettingsView(preferences, &updater, [&target](QWidget*, const QString&) { return target; });
    layout->addWidget(about);
    layout->addStretch(1);
    frame.show();
    about->exportDiagnostics();
    shoot(prefix + QStringLiteral("-exported"), &frame);
    // The folder `missing` is never created, so the file can't be opened and the export fails,
    // which is the state wanted here.
    target = QDir(folder).filePath(QStringLiteral("missing/Tessarin-diagnostics.txt"));
    about->exportDiagnostics();
    shoot(prefix + QStringLiteral("-export-failed"), &frame);
    if (switchedToDark) {
        preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
        // Lets the open page handle the events of the switch before it is shot.
        QCoreApplication::processEvents();
        shoot(prefix + QStringLiteral("-switched-to-dark"), &frame);
        preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });
    }
}

// Takes the shortcuts and About pages in any case; with `everything` it adds the conflict alert,
// the restore question, the help and privacy sheets and the plugins page. The names start with
// `prefix`, so the light, dark and English rounds don't overwrite each other.
void shootShortcutAndAboutPages(const TourShot& shoot, MainWindow* window, const QString& prefix, bool everything)
{
    SettingsView* view = openSettingsOn(window, SettingsPage::shortcuts);
    if (!view)
        return;
    SettingsWindow* settings = window->settingsWindow();
    shoot(prefix + QStringLiteral("-shortcuts"), settings);
    auto* shortcuts = qobject_cast<ShortcutSettingsView*>(view->currentPage());
    if (everything && shortcuts) {
        // Provokes a conflict by giving the lock action the default screenshot shortcut, read from
        // newly made preference values. It works as long as the screenshot shortcut still has that
        // default.
        shortcuts->change(&AppPreferenceValues::lockShortcut, AppPreferenceValues().screenshotShortcut);
        if (QMessageBox* alert = shortcuts->conflictAlert()) {
            shoot(prefix + QStringLiteral("-shortcuts-conflict"), alert);
            alert->reject();
        }
        shortcuts->confirmRestore();
        if (QMessageBox* dialog = shortcuts->restoreDialog()) {
            shoot(prefix + QStringLiteral("-shortcuts-restore"), dialog);
            // Rejected, so the shortcuts aren't restored and the page is left as it was.
            dialog->reject();
        }
        settleDeletes();
    }
    view->select(SettingsPage::about);
    settleDeletes();
    shoot(prefix + QStringLiteral("-about"), settings);
    // The page has changed, so `shortcuts` is no longer used from here on and the new page is
    // fetched.
    auto* about = qobject_cast<AboutSettingsView*>(view->currentPage());
    if (everything && about) {
        about->showHelp();
        shoot(prefix + QStringLiteral("-about-help"), about->helpSheet());
        // Closed before the privacy sheet opens, so the two don't lie over each other.
        about->helpSheet()->accept();
        about->showPrivacy();
        shoot(prefix + QStringLiteral("-about-privacy"), about->privacySheet());
        about->privacySheet()->accept();
        settleDeletes();
    }
    if (everything) {
        view->select(SettingsPage::plugins);
        settleDeletes();
        shoot(prefix + QStringLiteral("-plugins"), settings);
    }
    closeSettings(window);
}

// The card over a picture of the main window, as the window shows it after an update.
void shootCard(const TourShot& shoot, const QString& name, MainWindow* window, const QSize& size, const char* preview,
               const char* appearance, QSettings* store, bool scrollToEnd = false)
{
    // Both variables must be set before the updater and the presentation are built, and they are
    // removed at the end so that they don't affect anything opened later.
    qputenv("TESSARIN_DEBUG_WHATS_NEW", preview);
    qputenv("TESSARIN_DEBUG_WHATS_NEW_APPEARANCE", appearance);
    // Resized and settled before the grab, so the picture behind the card has the window's new
    // layout.
    window->resize(size);
    settleDeletes();
    QWidget frame;
    frame.resize(size);
    auto* content = new QLabel(&frame);
    // A still picture stands behind the card, so the card appears in this frame and the real
    // window isn't touched by it.
    content->setPixmap(window->grab());
    content->setGeometry(frame.rect());
    DirectUpdater updater(store, [] { return QUrl(); });
    auto* presentation = new DirectWhatsNewPresentation(&updater, content, [](const QUrl&) { return true; });
    frame.show();
    // The card is tested first, as scrolling only makes sense if one was shown.
    if (scrollToEnd && presentation->card()) {
        QScrollBar* bar = presentation->card()->notesArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    shoot(name, &frame);
    qunsetenv("TESSARIN_DEBUG_WHATS_NEW");
    qunsetenv("TESSARIN_DEBUG_WHATS_NEW_APPEARANCE");
}

// The general page, scrolled to its end, and the translation packs sheet as this system has it.
void shootGeneralPage(const TourShot& shoot, SettingsWindow* settings, SettingsView* view)
{
    view->select(SettingsPage::general);
    settleDeletes();
    auto* page = qobject_cast<GeneralSettingsView*>(view->currentPage());
    if (!page)
        return;
    shoot(QStringLiteral("settings-14-general"), settings);
    QScrollBar* scroll = view->detail()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    shoot(QStringLiteral("settings-15-general-end"), settings);
    page->languagePacksButton()->click();
    if (TranslationLanguagePackagesView* sheet = page->languagePackages()) {
        // The sheet is shot once it has stopped working, so the picture shows its result and not
        // its progress.
        tourWaitUntil([sheet] { return !sheet->isWorking(); });
        shoot(QStringLiteral("settings-16-language-packs"), sheet);
        sheet->close();
        settleDeletes();
    }
}
} // namespace

// Uses preferences stored in a temporary file, so English applies here without changing the
// caller's preferences. The view is shown by itself, without a settings window around it.
void shootEnglishSettingsPages(const TourShot& shoot, AppModel* model)
{
    QTemporaryDir folder;
    QSettings defaults(folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    AppPreferences preferences(&defaults, std::nullopt);
    preferences.update([](AppPreferenceValues& v) { v.interfaceLanguage = AppInterfaceLanguage::english; });
    SettingsView view(&preferences, model, nullptr);
    view.resize(760, 640);
    view.show();
    // The view is expected to start on the account page; the wait for its usage is skipped if it
    // starts elsewhere.
    if (auto* page = qobject_cast<AccountSettingsView*>(view.currentPage()))
        tourWaitUntil([page] { return page->usage().has_value(); });
    shoot(QStringLiteral("95-english-settings-account"), &view);
    view.select(SettingsPage::general);
    settleDeletes();
    shoot(QStringLiteral("96-english-settings-general"), &view);
}

void shootSettingsScreens(const TourShot& shoot, MainWindow* window, AppPreferences* preferences)
{
    SettingsWindow* settings = window->showSettings();
    SettingsView* view = settingsView(settings);
    if (!view)
        return;
    // Shot before anything waits for the usage, unlike `settings-10-account`, which shows the same
    // page once measured.
    shoot(QStringLiteral("settings-01-account-page"), settings);
    shootAccountPage(shoot, settings, view);
    shootGeneralPage(shoot, settings, view);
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
    // Closing and reopening builds the page again under the values just set. `settings` has to be
    // assigned anew, as the closed window may be gone after settling.
    settings->close();
    settleDeletes();
    settings = window->showSettings();
    settingsView(settings)->select(SettingsPage::notifications);
    settleDeletes();
    shoot(QStringLiteral("settings-04-notifications-dark"), settings);
    // Writes fixed values, not the ones found at the start: notifications on, full preview, system
    // appearance.
    preferences->update([](AppPreferenceValues& v) {
        v.notificationsEnabled = true;
        v.notificationPreview = NotificationPreview::full;
        v.appearance = AppAppearance::system;
    });

    settings->close();
    settleDeletes();
}

void shootShortcutAndAboutSettings(const TourShot& shoot, MainWindow* window, AppPreferences* preferences)
{
    shootShortcutAndAboutPages(shoot, window, QStringLiteral("settings-30"), true);
    QTemporaryDir exports;
    // The light round also switches to dark while the page is open; the dark round below instead
    // opens its pages in dark from the start.
    shootAboutExports(shoot, QStringLiteral("settings-31-about"), preferences, exports.path(), true);

    preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
    shootShortcutAndAboutPages(shoot, window, QStringLiteral("settings-32-dark"), false);
    preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });

    preferences->update([](AppPreferenceValues& v) { v.interfaceLanguage = AppInterfaceLanguage::english; });
    // The language change has to settle before pages are made, or they could be built with the old
    // texts.
    tourSettleLanguage();
    shootShortcutAndAboutPages(shoot, window, QStringLiteral("settings-95-english"), true);
    shootAboutExports(shoot, QStringLiteral("settings-96-english-about"), preferences, exports.path());
    // The tour goes on in simplified Chinese, whichever language was set when this scene began.
    preferences->update([](AppPreferenceValues& v) { v.interfaceLanguage = AppInterfaceLanguage::simplifiedChinese; });
    tourSettleLanguage();
}

void shootReleaseNotesCards(const TourShot& shoot, MainWindow* window, AppPreferences* preferences)
{
    // Remembered because two of the cards shrink the window to 700 by 500; it gets this size back
    // at the end.
    const QSize size = window->size();
    QTemporaryDir scratch;
    // One store in a temporary file serves the updaters of all the cards, away from the app's own
    // settings.
    QSettings store(QDir(scratch.path()).filePath(QStringLiteral("updater.ini")), QSettings::IniFormat);
    shootCard(shoot, QStringLiteral("settings-40-whats-new"), window, size, "1", "light", &store);
    shootCard(shoot, QStringLiteral("settings-41-whats-new-long"), window, size, "long", "light", &store);
    shootCard(shoot, QStringLiteral("settings-42-whats-new-short-window"), window, QSize(700, 500), "long", "light",
              &store);
    // The same card as the one before, with its notes scrolled to the end.
    shootCard(shoot, QStringLiteral("settings-43-whats-new-scrolled"), window, QSize(700, 500), "long", "light", &store,
              true);
    // Darkens the window that is grabbed as the backdrop, while the "dark" argument below is for
    // the card. The two are set separately and have to agree.
    preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
    shootCard(shoot, QStringLiteral("settings-44-whats-new-dark"), window, size, "long", "dark", &store);
    preferences->update([](AppPreferenceValues& v) {
        v.appearance = AppAppearance::system;
        v.interfaceLanguage = AppInterfaceLanguage::english;
    });
    tourSettleLanguage();
    shootCard(shoot, QStringLiteral("settings-97-english-whats-new"), window, size, "1", "light", &store);
    preferences->update([](AppPreferenceValues& v) { v.interfaceLanguage = AppInterfaceLanguage::simplifiedChinese; });
    tourSettleLanguage();
    window->resize(size);
    settleDeletes();
}

// Shoots whatever the settings window holds without looking for a settings view, so it also works
// when the lock replaces the pages. The app has to be locked before the call, as nothing here does
// it.
void shootLockedSettings(const TourShot& shoot, MainWindow* window)
{
    SettingsWindow* settings = window->showSettings();
    shoot(QStringLiteral("settings-05-locked"), settings);
    settings->close();
    settleDeletes();
}

} // namespace tessarin
