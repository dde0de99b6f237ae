/*
 * Drives the notification settings page through its own controls and checks what each one writes,
 * what the page shows after a change from outside, and which tone files get loaded, played and
 * stopped. Each test builds a page with makePage() over the preferences and sound log held by the
 * fixture. Results are mostly read back from the preference values and the log, not from the
 * control that was clicked.
 */
#include "Tessarin/Design/SettingsToggle.h"
#include "Tessarin/Design/SidebarSwitch.h"
#include "Tessarin/Platform/Notifications/MessageTonePlayer.h"
#include "Tessarin/Settings/NotificationSettingsView.h"
#include "tests/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace tessarin;
using namespace tessarin::test;

namespace {

class NotificationSettingsViewTest : public ::testing::Test {
protected:
    // The fixture keeps ownership; the returned pointer holds until the next call or the end of
    // the test.
    NotificationSettingsView* makePage()
    {
        page = std::make_unique<NotificationSettingsView>(
            &s.preferences, std::make_unique<MessageTonePlayer>(s.sounds, s.toneFolder()), [this] { ++systemSettings; });
        return page.get();
    }
    const AppPreferenceValues& values() const { return s.preferences.values(); }

    SettingsSurroundings s;
    int systemSettings = 0;
    // Declared after s and the counter so that it is destroyed first: the page holds a pointer to
    // the preferences and its callback writes to the counter.
    std::unique_ptr<NotificationSettingsView> page;
};

} // namespace

TEST_F(NotificationSettingsViewTest, EachSwitchWritesItsOwnPreference)
{
    NotificationSettingsView* view = makePage();
    expectTogglesWriteTheirFields(
        s.preferences,
        {{"notifications", view->notificationsToggle(), &AppPreferenceValues::notificationsEnabled},
         {"sound", view->soundToggle(), &AppPreferenceValues::notificationSound},
         {"badge", view->badgeToggle(), &AppPreferenceValues::notificationBadge},
         {"moments", view->momentsToggle(), &AppPreferenceValues::momentsReminders},
         {"direct interactions", view->directInteractionsToggle(), &AppPreferenceValues::momentsOnlyDirectInteractions}});
    // With notifications off, every other control still works.
    ASSERT_FALSE(values().notificationsEnabled);
    // The casts give the braced list one element type, which cannot be deduced from pointers to
    // different widget classes.
    for (QWidget* control : {static_cast<QWidget*>(view->previewPicker()), static_cast<QWidget*>(view->tonePicker()),
                             static_cast<QWidget*>(view->previewToneButton()), static_cast<QWidget*>(view->badgeToggle())})
        EXPECT_TRUE(control->isEnabled());
}

TEST_F(NotificationSettingsViewTest, PickersWriteTheirChoiceAndFollowChangesMadeElsewhere)
{
    NotificationSettingsView* view = makePage();
    EXPECT_EQ(view->previewPicker()->currentText(), QStringLiteral("显示名称和消息内容"));
    EXPECT_EQ(view->tonePicker()->currentText(), QStringLiteral("提示音 1"));
    view->previewPicker()->setCurrentIndex(2);
    // Indexes count from zero and tones from one, so index 3 stores tone4.
    view->tonePicker()->setCurrentIndex(3);
    EXPECT_EQ(values().notificationPreview, NotificationPreview::hidden);
    EXPECT_EQ(values().messageSound, MessageNotificationSound::tone4);

    // No event loop runs between this update and the checks, so the page has to have followed all
    // three fields by the time update() returns.
    s.preferences.update([](AppPreferenceValues& v) {
        v.notificationPreview = NotificationPreview::names;
        v.messageSound = MessageNotificationSound::tone2;
        v.notificationBadge = false;
    });
    EXPECT_EQ(view->previewPicker()->currentText(), QStringLiteral("仅显示朋友和群聊名称"));
    EXPECT_EQ(view->tonePicker()->currentText(), QStringLiteral("提示音 2"));
    EXPECT_FALSE(view->badgeToggle()->isOn());
    // Showing a change writes nothing back.
    EXPECT_EQ(values().notificationPreview, NotificationPreview::names);

    QTest::mouseClick(view->systemSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(systemSettings, 1);
}

TEST_F(NotificationSettingsViewTest, PreviewRestartsTheStoredToneAndStopsWhenThePageGoes)
{
    NotificationSettingsView* view = makePage();
    // The page must be visible first: hiding a widget that was never shown delivers no hide event,
    // and hiding is what stops the tone here.
    view->show();
    view->tonePicker()->setCurrentIndex(1);
    QTest::mouseClick(view->previewToneButton(), Qt::LeftButton);
    // Choosing another tone leaves the playing one alone; the next press plays the new one.
    view->tonePicker()->setCurrentIndex(2);
    QTest::mouseClick(view->previewToneButton(), Qt::LeftButton);
    view->hide();
    // One log covers both presses, so it also fixes the order: the old tone stops before the new
    // one loads. The last stop comes from hide().
    EXPECT_EQ(*s.sounds->log,
              (QStringList{QStringLiteral("load MessageTone2.wav"), QStringLiteral("play MessageTone2.wav"),
                           QStringLiteral("stop MessageTone2.wav"), QStringLiteral("load MessageTone3.wav"),
                           QStringLiteral("play MessageTone3.wav"), QStringLiteral("stop MessageTone3.wav")}));

    // A tone missing from the folder stays silent.
    s.sounds->log->clear();
    // Index 2 is still the stored choice, so this is the file the next press would play.
    QFile::remove(s.toneFolder() + QStringLiteral("/MessageTone3.wav"));
    view->show();
    QTest::mouseClick(view->previewToneButton(), Qt::LeftButton);
    EXPECT_TRUE(s.sounds->log->isEmpty());
}
