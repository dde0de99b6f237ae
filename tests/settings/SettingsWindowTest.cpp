#include "Tessarin/Account/LockedAccountView.h"
#include "Tessarin/Settings/SettingsSidebarRow.h"
#include "Tessarin/Settings/SettingsView.h"
#include "Tessarin/Settings/SettingsWindow.h"
#include "tests/model/ModelFixture.h"
#include "tests/settings/SettingsTestSupport.h"

#include <QPointer>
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
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ModelFixture::TearDown();
    }
    SettingsWindow* open()
    {
        SettingsWindow::Sources sources;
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
    sources.model = [&] { return modelExists ? model.get() : nullptr; };
    sources.preferences = &s.preferences;
    window = new SettingsWindow(std::move(sources));
    EXPECT_EQ(window->contentKind(), SettingsWindow::Content::loading);
    EXPECT_EQ(window->size(), QSize(640, 420));
    modelExists = true;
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
    settings->select(SettingsPage::notifications);

    model->lock();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(qobject_cast<LockedAccountView*>(window->content()));
    EXPECT_EQ(window->size(), QSize(680, 560));

    runTask(model->unlockWithDeviceAuthentication());
    ASSERT_EQ(model->phase(), AppPhase::ready());
    settle();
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
    EXPECT_TRUE(window.isNull());
}

TEST_F(SettingsWindowTest, SignInDoesNotCloseTheWindow)
{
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
