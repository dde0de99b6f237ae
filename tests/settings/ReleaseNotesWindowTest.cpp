/*
 * Runs the real application with a release-notes record in its settings: the card is held back
 * during start-up, then covers the disabled main content once onboarding is reached, and its
 * button gives the content back. The same run then opens the settings window to check that its
 * pages work with the application's own updater and shortcut controller. The settings window and
 * the model are shut down before the application object is destroyed.
 */
#include "Tessarin/App/MainWindow.h"
#include "Tessarin/App/TessarinApp.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Services/AppShortcutController.h"
#include "Tessarin/Services/DirectUpdateButton.h"
#include "Tessarin/Services/DirectUpdater.h"
#include "Tessarin/Services/ShortcutRecorderButton.h"
#include "Tessarin/Settings/AboutSettingsView.h"
#include "Tessarin/Settings/DirectWhatsNewPresentation.h"
#include "Tessarin/Settings/SettingsView.h"
#include "Tessarin/Settings/SettingsWindow.h"
#include "Tessarin/Settings/ShortcutSettingsView.h"
#include "TessarinCore/Protocol/ClientReleaseIdentity.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTest>

using namespace tessarin;

// The main window's card and the settings pages that reach the shell's services, in the real
// application.
TEST(ReleaseNotesWindowTest, TheMainWindowShowsTheNotesOnceItsContentIsUsable)
{
    test::ApplicationSurroundings surroundings;
    surroundings.environment.unset("TESSARIN_DEBUG_WHATS_NEW");
    QSettings& settings = surroundings.settings;
    // The record has to carry the running build, as notes of another build are not shown.
    settings.setValue(DirectReleaseNotes::defaultsKey,
                      DirectReleaseNotes{QStringLiteral("3.1"), ClientReleaseIdentity::build(), QStringLiteral("更快")}.toJson());
    TessarinApp app(surroundings.options());
    MainWindow* window = app.mainWindow();
    DirectWhatsNewPresentation* card = window->releaseNotes();
    ASSERT_TRUE(card);
    // While the application is still starting, the notes wait.
    EXPECT_FALSE(card->cardShown());
    EXPECT_TRUE(settings.contains(DirectReleaseNotes::defaultsKey));

    app.start();
    // Start-up goes on in the event loop, so the test keeps it turning for up to 20 seconds. The
    // model can still be null at first and is tested before its phase.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.model() && app.model()->phase().is(AppPhase::Kind::onboarding); }, 20000));
    ASSERT_TRUE(card->cardShown());
    EXPECT_FALSE(window->content()->isEnabled());
    EXPECT_FALSE(settings.contains(DirectReleaseNotes::defaultsKey));
    QTest::mouseClick(card->card()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(card->cardShown());
    EXPECT_TRUE(window->content()->isEnabled());

    // The settings pages get the shell's shortcut controller and updater.
    SettingsView* view = qobject_cast<SettingsView*>(window->showSettings()->content());
    ASSERT_TRUE(view);
    view->select(SettingsPage::about);
    auto* about = qobject_cast<AboutSettingsView*>(view->currentPage());
    ASSERT_TRUE(about);
    // Compared with the live updater and not a fixed value, so the check holds whether or not this
    // build can look for updates.
    EXPECT_EQ(about->updateButton()->isEnabled(), app.updater()->canCheckForUpdates());
    view->select(SettingsPage::shortcuts);
    auto* shortcuts = qobject_cast<ShortcutSettingsView*>(view->currentPage());
    ASSERT_TRUE(shortcuts);
    ShortcutRecorderButton* recorder = shortcuts->recorder(&AppPreferenceValues::toggleWindowShortcut);
    recorder->beginRecording();
    // The global show/hide key waits while a combination is being recorded.
    EXPECT_TRUE(app.shortcuts()->recordingShortcut());
    recorder->endRecording();
    window->settingsWindow()->close();
    // Closing only posts the window's deletion. Sending those events now destroys the window and
    // its pages while the model still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::runTask(app.model()->prepareForTermination());
}
