/*
 * Exercises the shortcut settings page together with a real shortcut controller over one private
 * preference record. Combinations are typed into the recorder buttons or passed to change(), and
 * each test then compares the stored record, the texts on the page and any alert. A combination
 * that another command holds is refused and leaves the record as it was. The remaining tests cover
 * the pickers, restoring the defaults after a confirmation, and the error label that follows the
 * controller's registration of the system-wide key. That registration fails offscreen, and the
 * tests use this to get an error to show.
 */
#include "Tessarin/Design/SettingsRow.h"
#include "Tessarin/Preferences/AppInterfaceLanguage.h"
#include "Tessarin/Services/AppShortcutController.h"
#include "Tessarin/Services/ShortcutKeys.h"
#include "Tessarin/Services/ShortcutRecorderButton.h"
#include "Tessarin/Settings/ShortcutSettingsView.h"
#include "tests/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace tessarin;
using namespace tessarin::test;

namespace {

using Field = ShortcutSettingsView::ShortcutField;

class ShortcutSettingsViewTest : public ::testing::Test {
protected:
    // The page is built on demand rather than in the fixture, so a test can change the preferences
    // or attach the controller before it exists.
    ShortcutSettingsView* makePage()
    {
        page = std::make_unique<ShortcutSettingsView>(&s.preferences, &controller);
        page->show();
        return page.get();
    }
    // Clicks the recorder of `field` and types the combination.
    void record(Field field, Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // A recorder takes keys only after a click has started capturing. The ASSERT below leaves
        // just this helper, so a failed capture skips the key press but the calling test goes on.
        ShortcutRecorderButton* recorder = page->recorder(field);
        QTest::mouseClick(recorder, Qt::LeftButton);
        ASSERT_TRUE(recorder->capturing());
        QTest::keyClick(recorder, key, modifiers);
    }
    const AppPreferenceValues& values() const { return s.preferences.values(); }
    // Finds a button by its visible text, so it depends on the interface language; returns null if
    // no button has that text.
    static QPushButton* button(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == text)
                return qobject_cast<QPushButton*>(b);
        }
        return nullptr;
    }

    SettingsSurroundings s;
    // Sits between the preferences it reads and the page that uses it. Members are destroyed in
    // reverse, so the page goes first and the preferences last.
    AppShortcutController controller{&s.preferences};
    std::unique_ptr<ShortcutSettingsView> page;
};

} // namespace

TEST_F(ShortcutSettingsViewTest, ARecordedCombinationIsStoredShownAndActedOn)
{
    QWidget mainWindow;
    mainWindow.show();
    controller.attach(&mainWindow, nullptr);
    makePage();
    // Command is Ctrl on this desktop.
    record(&AppPreferenceValues::toggleWindowShortcut, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    // Control is stored as command and Alt as option. The key code comes from a lookup that
    // returns an optional, and it is dereferenced here because J must have one.
    const AppShortcut expected{*ShortcutKeys::keyCode(Qt::Key_J), AppShortcut::command | AppShortcut::option,
                               QStringLiteral("J")};
    EXPECT_EQ(values().toggleWindowShortcut, expected);
    EXPECT_EQ(page->recorder(&AppPreferenceValues::toggleWindowShortcut)->text(), QStringLiteral("⌥⌘J"));
    // Capturing must have ended, or the key press below could be taken for a recording instead of
    // the command.
    EXPECT_FALSE(controller.recordingShortcut());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(controller.handleKeyEvent(&mainWindow, &press));
    // No system-wide key offscreen: the window goes to the task bar rather than out of reach.
    EXPECT_TRUE(mainWindow.isMinimized());
    // Brings the window back from the minimized state the shortcut put it in.
    mainWindow.showNormal();

    // Backspace clears; Escape keeps what is stored.
    record(&AppPreferenceValues::lockShortcut, Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(values().lockShortcut, std::nullopt);
    EXPECT_EQ(page->recorder(&AppPreferenceValues::lockShortcut)->text(), QStringLiteral("未设置"));
    record(&AppPreferenceValues::screenshotShortcut, Qt::Key_Escape, Qt::NoModifier);
    // Nothing has written this field before, so a default record holds the value that Escape must
    // leave in place.
    EXPECT_EQ(values().screenshotShortcut, AppPreferenceValues().screenshotShortcut);
    EXPECT_FALSE(page->conflictAlert());
}

TEST_F(ShortcutSettingsViewTest, ACombinationAnotherCommandUsesIsRefused)
{
    makePage();
    // An untouched record to compare with: the refused recording must leave every field equal to
    // it, not just the lock shortcut.
    const AppPreferenceValues defaults;
    // Control-Command-A is the screenshot's: lock keeps Command-L.
    record(&AppPreferenceValues::lockShortcut, Qt::Key_A, Qt::MetaModifier | Qt::ControlModifier);
    EXPECT_EQ(values().lockShortcut, defaults.lockShortcut);
    EXPECT_EQ(page->conflict(), QStringLiteral("这个组合键已分配给其他操作。"));
    QMessageBox* alert = page->conflictAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("快捷键冲突"));
    EXPECT_EQ(alert->text(), QStringLiteral("这个组合键已分配给其他操作。"));
    ASSERT_TRUE(button(alert, QStringLiteral("好")));
    // Pressing the button must also clear the conflict text, not only close the box.
    QTest::mouseClick(button(alert, QStringLiteral("好")), Qt::LeftButton);
    EXPECT_EQ(page->conflict(), std::nullopt);
    EXPECT_EQ(values(), defaults);

    struct Case {
        const char* name;
        Field field;
        std::optional<AppShortcut> shortcut;
        bool stored;
    };
    // Taken from the defaults, so the cases below follow the screenshot shortcut if its default
    // changes.
    const AppShortcut screenshot = *defaults.screenshotShortcut;
    // The cases run in order on one record and build on each other: the last is accepted only
    // because the one before it cleared show/hide. A conflict means equal key code and modifiers.
    // The label "?" does not make a combination different, while the same key with command alone
    // is free.
    const Case cases[] = {
        {"its own combination again", &AppPreferenceValues::screenshotShortcut, screenshot, true},
        {"the same keys under another label", &AppPreferenceValues::dictationShortcut,
         AppShortcut{screenshot.keyCode, screenshot.modifiers, QStringLiteral("?")}, false},
        {"the same key with other modifiers", &AppPreferenceValues::dictationShortcut,
         AppShortcut{screenshot.keyCode, AppShortcut::command, QStringLiteral("A")}, true},
        {"clearing", &AppPreferenceValues::toggleWindowShortcut, std::nullopt, true},
        // With show/hide cleared, its old keys are free.
        {"keys of a cleared shortcut", &AppPreferenceValues::lockShortcut, defaults.toggleWindowShortcut, true},
    };
    for (const Case& c : cases) {
        // Taken afresh in each round, since accepted cases stay stored. A refused one must leave
        // this copy unchanged.
        const AppPreferenceValues before = values();
        EXPECT_EQ(page->change(c.field, c.shortcut), c.stored) << c.name;
        AppPreferenceValues expected = before;
        if (c.stored)
            expected.*c.field = c.shortcut;
        EXPECT_EQ(values(), expected) << c.name;
        EXPECT_EQ(page->conflict().has_value(), !c.stored) << c.name;
        // Dismisses the alert so that the next case starts without a conflict; accepted cases have
        // none to dismiss.
        if (page->conflictAlert())
            page->conflictAlert()->reject();
        EXPECT_EQ(page->conflict(), std::nullopt) << c.name;
    }
}

TEST_F(ShortcutSettingsViewTest, PickersWriteTheirChoiceAndFollowChangesMadeElsewhere)
{
    makePage();
    // Kept through the whole test: the page changes the text of this same label instead of making
    // a new one.
    QLabel* detail = page->sendKeyRow()->detailLabel();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->text(), QStringLiteral("Shift + Return 换行。"));
    page->sendKeyPicker()->setCurrentIndex(1);
    EXPECT_EQ(values().sendKey, MessageSendKey::commandReturn);
    EXPECT_EQ(detail->text(), QStringLiteral("Return 换行。"));
    page->voiceKeyPicker()->setCurrentIndex(2);
    EXPECT_EQ(values().voiceHoldKey, HoldVoiceKey::disabled);
    page->scopePicker()->setCurrentIndex(1);
    EXPECT_EQ(values().windowShortcutScope, WindowShortcutScope::all);

    // Writes to the record directly, as other parts of the application would; the pickers, the
    // hint and the recorder have to follow without being touched.
    s.preferences.update([](AppPreferenceValues& v) {
        v.sendKey = MessageSendKey::returnKey;
        v.voiceHoldKey = HoldVoiceKey::rightControl;
        v.dictationShortcut = AppShortcut{40, AppShortcut::command | AppShortcut::shift, QStringLiteral("K")};
    });
    EXPECT_EQ(page->sendKeyPicker()->currentText(), QStringLiteral("Return ↵"));
    EXPECT_EQ(detail->text(), QStringLiteral("Shift + Return 换行。"));
    EXPECT_EQ(page->voiceKeyPicker()->currentText(), QStringLiteral("右 Ctrl"));
    EXPECT_EQ(page->recorder(&AppPreferenceValues::dictationShortcut)->text(), QStringLiteral("⇧⌘K"));
}

TEST_F(ShortcutSettingsViewTest, RestoringPutsBackOnlyThisPagesSettingsAfterConfirmation)
{
    // Changes the seven fields this page owns (four shortcuts, send key, voice key and window
    // scope) and three it does not: language, notifications and font step. Restoring must tell the
    // two groups apart.
    s.preferences.update([](AppPreferenceValues& v) {
        v.screenshotShortcut.reset();
        v.lockShortcut = AppShortcut{40, AppShortcut::command, QStringLiteral("K")};
        v.toggleWindowShortcut.reset();
        v.dictationShortcut = AppShortcut{2, AppShortcut::option, QStringLiteral("D")};
        v.sendKey = MessageSendKey::commandReturn;
        v.voiceHoldKey = HoldVoiceKey::disabled;
        v.windowShortcutScope = WindowShortcutScope::all;
        v.interfaceLanguage = AppInterfaceLanguage::english;
        v.notificationsEnabled = false;
        v.fontStep = 4;
    });
    // Copied after the changes, so cancelling can be shown to leave them all in place.
    const AppPreferenceValues changed = values();
    makePage();
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    QMessageBox* dialog = page->restoreDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text(), QStringLiteral("恢复默认快捷键？"));
    QTest::mouseClick(button(dialog, QStringLiteral("取消")), Qt::LeftButton);
    // Runs the dialog's queued deletion, so that the page no longer reports it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->restoreDialog());
    EXPECT_EQ(values(), changed);

    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    ASSERT_TRUE(page->restoreDialog());
    QTest::mouseClick(button(page->restoreDialog(), QStringLiteral("恢复默认")), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->restoreDialog());
    // Starts from the defaults and puts back only the three fields that belong to other pages.
    AppPreferenceValues expected;
    expected.interfaceLanguage = AppInterfaceLanguage::english;
    expected.notificationsEnabled = false;
    expected.fontStep = 4;
    EXPECT_EQ(values(), expected);
    EXPECT_EQ(page->recorder(&AppPreferenceValues::lockShortcut)->text(), QStringLiteral("⌘L"));
    EXPECT_EQ(page->scopePicker()->currentText(), QStringLiteral("仅聊天相关窗口"));
}

TEST_F(ShortcutSettingsViewTest, TheRegistrationErrorShowsOnlyWhileThereIsOne)
{
    makePage();
    EXPECT_TRUE(page->registrationErrorLabel()->isHidden());
    QWidget mainWindow;
    mainWindow.show();
    // Offscreen there is no X11 session: the global key is refused.
    controller.attach(&mainWindow, nullptr);
    // An ASSERT because the optional is dereferenced two lines below.
    ASSERT_TRUE(controller.registrationError());
    EXPECT_FALSE(page->registrationErrorLabel()->isHidden());
    EXPECT_EQ(page->registrationErrorLabel()->text(), *controller.registrationError());
    page->change(&AppPreferenceValues::toggleWindowShortcut, std::nullopt);
    // With the shortcut cleared there is no key left to refuse, so registering again drops the
    // error and hides the label.
    controller.registerHotKey();
    EXPECT_TRUE(page->registrationErrorLabel()->isHidden());
}

TEST_F(ShortcutSettingsViewTest, TheRegistrationErrorFollowsALanguageSwitch)
{
    ASSERT_TRUE(InterfaceLanguage::apply(AppInterfaceLanguage::simplifiedChinese));
    // The language is shared by the whole process; the guard resets it for later tests even if an
    // ASSERT returns early.
    const auto backToChinese = qScopeGuard([] { InterfaceLanguage::apply(AppInterfaceLanguage::simplifiedChinese); });
    makePage();
    QWidget mainWindow;
    mainWindow.show();
    controller.attach(&mainWindow, nullptr);
    const QLabel* label = page->registrationErrorLabel();
    ASSERT_FALSE(label->isHidden());
    EXPECT_TRUE(label->text().contains(QStringLiteral("不支持全局快捷键"))) << label->text().toStdString();

    ASSERT_TRUE(InterfaceLanguage::apply(AppInterfaceLanguage::english));
    // The change reaches widgets as a posted event, so it is delivered here before the label is
    // read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_TRUE(label->text().contains(QStringLiteral("X11"))) << label->text().toStdString();
    // No Chinese character may remain, which also catches a message that was only partly
    // translated.
    EXPECT_FALSE(label->text().contains(QRegularExpression(QStringLiteral("\\p{Han}")))) << label->text().toStdString();

    ASSERT_TRUE(InterfaceLanguage::apply(AppInterfaceLanguage::simplifiedChinese));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_TRUE(label->text().contains(QStringLiteral("不支持全局快捷键"))) << label->text().toStdString();
}
