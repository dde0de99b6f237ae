/*
 * Follows the settings window through the states of the model: loading while there is none, the
 * settings pages, the lock view, and closing on sign-out. The fixture starts a model and hands the
 * window a callable that fetches it, together with a private preference record. Window and views
 * are replaced or destroyed along the way, so the tests track them with QPointer or fetch the
 * content again, and settle() carries out queued deletions before the result is read. The language
 * test also plays the application's part by applying a picked language to the whole process.
 */
#include "Tessarin/Account/LockedAccountView.h"
#include "Tessarin/Preferences/AppInterfaceLanguage.h"
#include "Tessarin/Settings/GeneralSettingsView.h"
#include "Tessarin/Settings/SettingsSidebarRow.h"
#include "Tessarin/Settings/SettingsView.h"
#include "Tessarin/Settings/SettingsWindow.h"
#include "tests/model/ModelFixture.h"
#include "tests/settings/SettingsTestSupport.h"

#include <QComboBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

namespace tessarin::test {
namespace {

class SettingsWindowTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
    }
    void TearDown() override
    {
        // The window goes before the base class tears down the model it reads. If it has already
        // closed and destroyed itself, the QPointer is null and the delete does nothing.
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ModelFixture::TearDown();
    }
    SettingsWindow* open()
    {
        SettingsWindow::Sources sources;
        // A callable rather than a pointer, so the window asks for the model each time it needs it
        // and can cope with one that appears later.
        sources.model = [this] { return model.get(); };
        sources.preferences = &s.preferences;
        window = new SettingsWindow(std::move(sources));
        window->show();
        return window;
    }
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    SettingsSurroundings s;
    QPointer<SettingsWindow> window;
};

TEST_F(SettingsWindowTest, ShowsProgressUntilTheModelExists)
{
    bool modelExists = false;
    SettingsWindow::Sources sources;
    // Captures the flag by reference: flipping it below makes the same callable return the model
    // instead of null.
    sources.model = [&] { return modelExists ? model.get() : nullptr; };
    sources.preferences = &s.preferences;
    window = new SettingsWindow(std::move(sources));
    EXPECT_EQ(window->contentKind(), SettingsWindow::Content::loading);
    EXPECT_EQ(window->size(), QSize(640, 420));
    modelExists = true;
    // Flipping a local flag sends no signal, so the window has to be told to look again.
    window->refresh();
    EXPECT_EQ(window->contentKind(), SettingsWindow::Content::settings);
    EXPECT_TRUE(qobject_cast<SettingsView*>(window->content()));
    EXPECT_EQ(window->minimumSize(), QSize(680, 560));
}

TEST_F(SettingsWindowTest, LockShowsTheLockViewAndUnlockingStartsOverOnTheAccountPage)
{
    registerReady();
    open();
    auto* settings = qobject_cast<SettingsView*>(window->content());
    ASSERT_TRUE(settings);
    // Moves off the account page first; otherwise the check after unlocking could not tell a fresh
    // start from a kept selection.
    settings->select(SettingsPage::notifications);

    model->lock();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(qobject_cast<LockedAccountView*>(window->content()));
    EXPECT_EQ(window->size(), QSize(680, 560));

    runTask(model->unlockWithDeviceAuthentication());
    ASSERT_EQ(model->phase(), AppPhase::ready());
    settle();
    // Fetched anew, because the lock view took the place of the earlier settings view and that
    // pointer may no longer be valid.
    auto* again = qobject_cast<SettingsView*>(window->content());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->selection(), SettingsPage::account);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(SettingsWindowTest, SigningOutClosesTheWindow)
{
    registerReady();
    open();
    runTask(model->performLogout(AppModel::LogoutOptions{}));
    ASSERT_EQ(model->phase(), AppPhase::relogin());
    settle();
    // Closing also destroys the window: the QPointer turns null once the queued deletion has run.
    EXPECT_TRUE(window.isNull());
}

TEST_F(SettingsWindowTest, SignInDoesNotCloseTheWindow)
{
    // Makes sure the window opens before there is an account, so that registering is a real change
    // of phase while it is on screen.
    ASSERT_EQ(model->phase(), AppPhase::onboarding());
    open();
    registerReady();
    settle();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->contentKind(), SettingsWindow::Content::settings);
}

} // namespace
} // namespace tessarin::test

namespace tessarin::test {
namespace {

// The language picked on the general page applies to the window at once: the page list and
// the page are built again in that language, on the general page.
TEST_F(SettingsWindowTest, TheWindowFollowsTheLanguagePickedOnTheGeneralPage)
{
    ASSERT_TRUE(InterfaceLanguage::apply(AppInterfaceLanguage::simplifiedChinese));
    // The language holds for the whole process, so it is put back even when an ASSERT leaves the
    // test early.
    const auto backToChinese = qScopeGuard([] { InterfaceLanguage::apply(AppInterfaceLanguage::simplifiedChinese); });
    // What the application does with a new language.
    QObject::connect(&s.preferences, &AppPreferences::valuesChanged, &s.preferences,
                     [this](const AppPreferenceValues& previous) {
                         // The signal carries the previous values; comparing them keeps changes to
                         // other fields from applying the language again.
                         if (previous.interfaceLanguage != s.preferences.values().interfaceLanguage)
                             InterfaceLanguage::apply(s.preferences.values().interfaceLanguage);
                     });
    registerReady();
    open();
    qobject_cast<SettingsView*>(window->content())->select(SettingsPage::general);

    const struct {
        AppInterfaceLanguage language;
        const char* general;
        const char* account;
        const char* title;
    } cases[] = {{AppInterfaceLanguage::english, "General", "Account & Storage", "Settings"},
                 {AppInterfaceLanguage::simplifiedChinese, "通用", "账号与存储", "设置"}};
    // English comes first and Chinese second, so the second pass is a real change too. Without a
    // change the old view would stay and the wait below would not succeed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.general);
        auto* view = qobject_cast<SettingsView*>(window->content());
        ASSERT_TRUE(view);
        auto* general = qobject_cast<GeneralSettingsView*>(view->currentPage());
        ASSERT_TRUE(general);
        QComboBox* picker = general->interfaceLanguagePicker();
        // Finds the entry by its stored value, so the order of the languages in the picker does
        // not matter.
        picker->setCurrentIndex(picker->findData(int(c.language)));
        EXPECT_EQ(s.preferences.values().interfaceLanguage, c.language);
        QPointer<SettingsView> old = view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        // The picker sits inside the view that is being replaced, so the old view is not expected
        // to vanish within the pick itself. Each try runs the queued deletions, and the wait ends
        // when the QPointer is null.
        ASSERT_TRUE(waitUntil([&] {
            settle();
            return !old;
        }));
        // The pointers from before the pick are dead by now, so view and page are both fetched
        // again.
        view = qobject_cast<SettingsView*>(window->content());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->selection(), SettingsPage::general);
        general = qobject_cast<GeneralSettingsView*>(view->currentPage());
        ASSERT_TRUE(general);
        EXPECT_EQ(general->interfaceLanguagePicker()->currentData().toInt(), int(c.language));
        EXPECT_EQ(view->sidebarRow(SettingsPage::general)->text(), QString::fromUtf8(c.general));
        EXPECT_EQ(view->sidebarRow(SettingsPage::account)->text(), QString::fromUtf8(c.account));
        EXPECT_TRUE(view->sidebarRow(SettingsPage::general)->isChecked());
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
    }
}

} // namespace
} // namespace tessarin::test
