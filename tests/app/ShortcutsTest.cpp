/*
 * These tests send key presses to a real widget and check what the shortcut classes do with them,
 * from the mapping of stored codes to Qt keys up to locking, minimising, recording and quitting.
 * The fixture brings a model to its ready phase, then attaches one controller to the window and
 * that model, so a key sent to the window shows its effect in the model's phase or banner, in a
 * signal or in the window's state. Effects that arrive later are waited for with waitUntil or a
 * signal spy.
 */
#include "Tessarin/Model/LockArming.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Services/AppShortcutController.h"
#include "Tessarin/Services/LifecycleDelegate.h"
#include "Tessarin/Services/ShortcutKeys.h"
#include "Tessarin/Services/ShortcutRecorderButton.h"
#include "tests/model/ModelFixture.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace tessarin;
using namespace tessarin::test;

TEST(ShortcutKeysTest, StoredCodesMapToQtKeysInOnePlace)
{
    EXPECT_EQ(ShortcutKeys::qtKey(0), Qt::Key_A);
    EXPECT_EQ(ShortcutKeys::qtKey(13), Qt::Key_W);
    EXPECT_EQ(ShortcutKeys::qtKey(37), Qt::Key_L);
    EXPECT_EQ(ShortcutKeys::keyCode(Qt::Key_L), 37);
    EXPECT_EQ(ShortcutKeys::qtKey(999), std::nullopt);
    const AppShortcut toggle{13, AppShortcut::shift | AppShortcut::command, QStringLiteral("W")};
    // The stored command flag becomes Qt's ControlModifier, and the stored control flag becomes
    // MetaModifier, as the last check of this test shows from the other side.
    EXPECT_EQ(ShortcutKeys::combination(toggle), QKeyCombination(Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_W));
    // The keypad flag is ignored in a match, but a missing Shift is not: Control+W alone does not
    // fire Shift+Control+W.
    EXPECT_TRUE(ShortcutKeys::matches(toggle, Qt::Key_W, Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier));
    EXPECT_FALSE(ShortcutKeys::matches(toggle, Qt::Key_W, Qt::ControlModifier));
    EXPECT_FALSE(ShortcutKeys::matches(std::nullopt, Qt::Key_W, Qt::ControlModifier));
    EXPECT_EQ(ShortcutKeys::storedModifiers(Qt::MetaModifier | Qt::AltModifier), AppShortcut::control | AppShortcut::option);
}

namespace {
// Members are built in the order declared and destroyed in reverse, so the folder outlives the
// settings file in it, the preferences outlive the controller that points to them, and the window
// goes first.
class ShortcutsTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        window.resize(400, 300);
        window.show();
        controller.attach(&window, model.get());
        controller.setLockArming(std::make_shared<LockArming>(authenticator));
    }
    void TearDown() override
    {
        // A QObject deletes its children, and the window is destroyed before the controller. The
        // controller is a member, not a heap object, so it must have no parent by then.
        controller.setParent(nullptr);
        ModelFixture::TearDown();
    }
    TempFolder defaults;
    QSettings settings{defaults.filePath(QStringLiteral("d.ini")), QSettings::IniFormat};
    // This hides the base fixture's member of the same name; a test that wants that one has to
    // write ModelFixture::preferences.
    AppPreferences preferences{&settings, std::nullopt};
    AppShortcutController controller{&preferences};
    QWidget window;
};
} // namespace

TEST_F(ShortcutsTest, LocalShortcutsLockAndAskForAnOpenChat)
{
    // Offscreen there is no X11 session: the global key is refused with a clear error.
    ASSERT_TRUE(controller.registrationError());
    EXPECT_TRUE(controller.registrationError()->contains(QStringLiteral("X11")));
    QTest::keyClick(&window, Qt::Key_A, Qt::MetaModifier | Qt::ControlModifier);
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->text, QStringLiteral("请先打开要发送截图的聊天。"));
    // A random id is enough to count as an open chat. The spy is created after the first press, so
    // its count of 1 belongs to the second press alone.
    model->setVisibleConversation(ConversationID::random());
    QSignalSpy screenshot(&controller, &AppShortcutController::chatScreenshotShortcut);
    QTest::keyClick(&window, Qt::Key_A, Qt::MetaModifier | Qt::ControlModifier);
    EXPECT_EQ(screenshot.count(), 1);
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return model->phase() == AppPhase::locked(); }));
}

// Offscreen, as on Wayland or when another client holds the combination, there is no system-wide
// key: a window hidden by the shortcut could never be shown again, so it goes to the task bar, and
// the shortcut pressed in the window brought back from there sends it away again.
// Nobody is locked out by the key: where the check that unlocks fails, nothing locks and the
// banner says why; once it passed, the key locks without asking again.
TEST_F(ShortcutsTest, TheLockKeyLocksOnlyWhereAnUnlockCanSucceed)
{
    authenticator->refusal = QStringLiteral("本机的系统登录密码验证不可用");
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return model->banner().has_value(); }));
    EXPECT_EQ(model->phase(), AppPhase::ready());
    EXPECT_FALSE(ModelFixture::preferences->values().locked);
    EXPECT_EQ(model->banner()->text,
              QStringLiteral("未锁定：本机的系统登录密码验证不可用。只有能用系统登录密码解锁时才会锁定。"));
    authenticator->refusal.reset();
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return model->phase() == AppPhase::locked(); }));
    // Both presses asked the authenticator, the refused one and the one that passed. The unlock
    // below adds a third reason, and the count staying at 3 after the last press proves that this
    // press asked nothing.
    EXPECT_EQ(authenticator->reasons.size(), 2);
    runTask(model->unlockWithDeviceAuthentication());
    ASSERT_EQ(model->phase(), AppPhase::ready());
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(model->phase(), AppPhase::locked()); // at once: the check passed in this run
    EXPECT_EQ(authenticator->reasons.size(), 3);
}

TEST_F(ShortcutsTest, WithoutTheSystemWideKeyToggleSendsTheWindowToTheTaskBar)
{
    ASSERT_TRUE(controller.registrationError());
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        QTest::keyClick(&window, Qt::Key_W, Qt::ShiftModifier | Qt::ControlModifier);
        // Qt still calls a minimised window visible, so both checks together tell minimising from
        // hiding.
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.isMinimized());
        window.showNormal();
    }
    // A cleared show/hide shortcut unregisters and clears the error.
    preferences.update([](AppPreferenceValues& v) { v.toggleWindowShortcut.reset(); });
    // Registering comes after the update, so that it runs with the shortcut already cleared.
    controller.registerHotKey();
    EXPECT_FALSE(controller.registrationError());
    QTest::keyClick(&window, Qt::Key_W, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ShortcutsTest, ARecorderButtonWithFocusKeepsTheApplicationsShortcutsFromActing)
{
    ShortcutRecorderButton button(&controller, &window);
    button.configure(QStringLiteral("锁定"), AppPreferenceValues().lockShortcut, [](std::optional<AppShortcut>) {});
    button.show();
    // A widget gets the application's focus only in the active window, which the assertion below
    // confirms before any key is sent.
    QApplication::setActiveWindow(&window);
    button.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &button);
    QTest::keyClick(&button, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(model->phase().kind, AppPhase::Kind::ready);
    // The button was not recording, so its focus alone held the shortcut back.
    EXPECT_FALSE(button.capturing());
    // Elsewhere in the window the shortcut locks.
    button.clearFocus();
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return model->phase() == AppPhase::locked(); }));
}

TEST_F(ShortcutsTest, QuitWaitsForTheModelAndEndsOnce)
{
    LifecycleDelegate lifecycle;
    EXPECT_EQ(lifecycle.shouldTerminate(), LifecycleDelegate::Answer::terminateNow); // no model yet
    lifecycle.setModel(model.get());
    QSignalSpy replies(&lifecycle, &LifecycleDelegate::terminationReplied);
    EXPECT_EQ(lifecycle.shouldTerminate(), LifecycleDelegate::Answer::terminateLater);
    // Asking again while the first answer is pending gets the same answer, and the single reply
    // counted below serves both requests.
    EXPECT_EQ(lifecycle.shouldTerminate(), LifecycleDelegate::Answer::terminateLater);
    // The wait notices only signals emitted after it begins; the count covers a reply that came
    // earlier.
    ASSERT_TRUE(replies.wait(10000) || replies.count() == 1);
    EXPECT_EQ(replies.count(), 1);
    EXPECT_TRUE(replies.first().first().toBool());
}

TEST_F(ShortcutsTest, RecorderCapturesAComboClearsAndKeeps)
{
    ShortcutRecorderButton button(&controller);
    button.show();
    // The outer optional tells whether the callback ran, the inner one whether it was given a
    // shortcut. Escape leaves the outer one empty, while Delete fills it with an empty inner one.
    std::optional<std::optional<AppShortcut>> recorded;
    button.configure(QStringLiteral("截图"), AppPreferenceValues().screenshotShortcut,
                     [&](std::optional<AppShortcut> s) { recorded = s; });
    EXPECT_EQ(button.text(), QStringLiteral("⌃⌘A"));
    button.beginRecording();
    EXPECT_TRUE(controller.recordingShortcut());
    EXPECT_FALSE(controller.registeredShortcut()); // the hot key waits while recording
    QTest::keyClick(&button, Qt::Key_A); // no usable modifier: keeps capturing
    EXPECT_TRUE(button.capturing());
    EXPECT_FALSE(recorded);
    QTest::keyClick(&button, Qt::Key_A, Qt::MetaModifier | Qt::ShiftModifier);
    ASSERT_TRUE(recorded && *recorded);
    EXPECT_EQ(**recorded, (AppShortcut{0, AppShortcut::control | AppShortcut::shift, QStringLiteral("A")}));
    EXPECT_FALSE(controller.recordingShortcut());
    // Emptied so that a callback after Escape would show.
    recorded.reset();
    button.beginRecording();
    QTest::keyClick(&button, Qt::Key_Escape);
    EXPECT_FALSE(recorded);
    // The callback here only stores the value and never configures the button again, so the text
    // is still that of the configured shortcut, not of the combination recorded above.
    EXPECT_EQ(button.text(), QStringLiteral("⌃⌘A"));
    button.beginRecording();
    QTest::keyClick(&button, Qt::Key_Delete);
    ASSERT_TRUE(recorded);
    EXPECT_FALSE(*recorded);
}
