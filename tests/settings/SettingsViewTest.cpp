/*
 * Clicks through the rows of a settings view and checks which page it shows, which sidebar row is
 * marked, how scrolling behaves and how wide the sidebar is. The fixture builds the view over a
 * private preference record, and its click helper also flushes queued deletions, so a test can
 * tell at once whether the old page is gone. The page list itself, with its raw values and titles,
 * is checked without a view.
 */
#include "Tessarin/Settings/AboutSettingsView.h"
#include "Tessarin/Settings/AccountSettingsView.h"
#include "Tessarin/Settings/NotificationSettingsView.h"
#include "Tessarin/Settings/PluginSettingsView.h"
#include "Tessarin/Settings/ShortcutSettingsView.h"
#include "Tessarin/Settings/SettingsSidebarRow.h"
#include "Tessarin/Settings/SettingsView.h"
#include "tests/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace tessarin;
using namespace tessarin::test;

namespace {

class SettingsViewTest : public ::testing::Test {
protected:
    void click(SettingsPage page)
    {
        QTest::mouseClick(view.sidebarRow(page), Qt::LeftButton);
        // Nothing here runs an event loop, so widgets queued for deletion would outlive the click;
        // flushing them lets a check for a destroyed page hold right after it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void expectOnlySelected(SettingsPage page)
    {
        // Goes through every row, so a second row left checked fails as well.
        for (SettingsPage each : SettingsPages::allCases())
            EXPECT_EQ(view.sidebarRow(each)->isChecked(), each == page) << SettingsPages::rawValue(each).toStdString();
        EXPECT_EQ(view.selection(), page);
    }

    SettingsSurroundings s;
    // Holds a pointer to the preferences in the member above, so it must be declared after it and
    // thereby be destroyed first.
    SettingsView view{&s.preferences, nullptr, nullptr};
};

} // namespace

TEST(SettingsPageTest, RawValuesTitlesAndOrder)
{
    const QStringList raw{QStringLiteral("account"),       QStringLiteral("general"), QStringLiteral("shortcuts"),
                          QStringLiteral("notifications"), QStringLiteral("plugins"), QStringLiteral("about")};
    const QStringList titles{QStringLiteral("账号与存储"), QStringLiteral("通用"), QStringLiteral("快捷键"),
                             QStringLiteral("通知"),       QStringLiteral("插件"), QStringLiteral("关于 Tessarin")};
    const QList<SettingsPage> pages = SettingsPages::allCases();
    // Stops on a size mismatch, since the loop below uses one index for three lists.
    ASSERT_EQ(pages.size(), raw.size());
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(SettingsPages::rawValue(pages[i]), raw[i]);
        EXPECT_EQ(SettingsPages::fromRawValue(raw[i]), pages[i]);
        EXPECT_EQ(SettingsPages::title(pages[i]), titles[i]);
    }
    EXPECT_EQ(SettingsPages::fromRawValue(QStringLiteral("Account")), std::nullopt);
    EXPECT_EQ(SettingsPages::fromRawValue(QString()), std::nullopt);
}

TEST_F(SettingsViewTest, StartsOnTheAccountPageAndShowsOnlyBuiltPages)
{
    expectOnlySelected(SettingsPage::account);
    EXPECT_TRUE(qobject_cast<AccountSettingsView*>(view.currentPage()));
    click(SettingsPage::notifications);
    expectOnlySelected(SettingsPage::notifications);
    EXPECT_TRUE(qobject_cast<NotificationSettingsView*>(view.currentPage()));
    click(SettingsPage::about);
    expectOnlySelected(SettingsPage::about);
    EXPECT_TRUE(qobject_cast<AboutSettingsView*>(view.currentPage()));
    click(SettingsPage::shortcuts);
    EXPECT_TRUE(qobject_cast<ShortcutSettingsView*>(view.currentPage()));
    click(SettingsPage::plugins);
    EXPECT_TRUE(qobject_cast<PluginSettingsView*>(view.currentPage()));
}

TEST_F(SettingsViewTest, ClickingTheChosenPageKeepsItAndAnotherPageStartsAtItsTop)
{
    view.resize(680, 560);
    view.show();
    click(SettingsPage::notifications);
    QPointer<QWidget> page = view.currentPage();
    // Lets pending layout run, so that the scroll bar has its real range before it is read.
    QCoreApplication::processEvents();
    QScrollBar* scroll = view.detail()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    scroll->setValue(scroll->maximum());

    // A second click on the chosen row must keep both the page object and its scroll position.
    click(SettingsPage::notifications);
    EXPECT_EQ(view.currentPage(), page.data());
    EXPECT_GT(view.detail()->verticalScrollBar()->value(), 0);

    click(SettingsPage::general);
    EXPECT_TRUE(page.isNull());
    click(SettingsPage::notifications);
    ASSERT_TRUE(view.currentPage());
    EXPECT_EQ(view.detail()->verticalScrollBar()->value(), 0);
}

TEST_F(SettingsViewTest, TheSidebarIsWiderForEnglish)
{
    const std::pair<AppInterfaceLanguage, int> cases[] = {
        {AppInterfaceLanguage::simplifiedChinese, 180}, {AppInterfaceLanguage::english, 220}};
    for (const auto& [language, width] : cases) {
        // The width is read straight after this write with no event pass between, so the sidebar
        // has to react within the update itself.
        s.preferences.update([language = language](AppPreferenceValues& v) { v.interfaceLanguage = language; });
        EXPECT_EQ(view.sidebar()->width(), width);
    }
}
