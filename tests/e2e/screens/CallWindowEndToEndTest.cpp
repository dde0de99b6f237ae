// The call window over two application models and the reference server: the callee answers in
// its window, the caller hangs up in its own, and both windows go once the call has ended.

#include "Tessarin/CallWindow/CallButton.h"
#include "Tessarin/CallWindow/CallScreen.h"
#include "Tessarin/CallWindow/CallScreenContent.h"
#include "Tessarin/CallWindow/CallWindowHook.h"
#include "Tessarin/Calls/MicrophoneModeMonitor.h"
#include "tests/e2e/model/CallingFriends.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

// Carries one voice call from ringing to the closed windows between two application models, with a
// CallWindowHook following each model's calls. The helpers walk from a hook to its window
// controller, then to the screen and its content, so the test reads and presses what the windows
// really hold. The content is looked up anew on every use, and is null while a window or its
// screen is missing. The test runs in call order, and each step waits for the state that the next
// one relies on.
CallScreenContent* callWindowScreen(CallWindowHook& hook)
{
    CallWindowController* window = hook.window().controller();
    return window && window->screen() ? window->screen()->content() : nullptr;
}

// A side without a window counts as not showing the status, so this can be polled before the
// window has opened.
bool callWindowShows(CallWindowHook& hook, const char* status)
{
    CallScreenContent* content = callWindowScreen(hook);
    return content && content->shownStatus() == QString::fromUtf8(status);
}

// Returns void because ASSERT_TRUE leaves the function with a bare return.
void pressCallControl(CallWindowHook& hook, const QString& control)
{
    CallScreenContent* content = callWindowScreen(hook);
    ASSERT_TRUE(content);
    CallButton* button = content->control(control);
    ASSERT_TRUE(button && button->isVisible()) << control.toStdString();
    // The click lands half a diameter below the top edge instead of at the widget's mid-height, so
    // it hits the round part even if the button is taller than its circle.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, CallButton::diameter / 2));
}

TEST(CallWindowEndToEndTest, TheCalleeAnswersInItsWindowAndTheCallerHangsUpInItsOwn)
{
    CallingFriends friends;
    ASSERT_TRUE(friends.setUp());
    ModelInstallation& ann = friends.ann;
    ModelInstallation& bob = friends.bob;
    // References, not copies: the counters belong to `friends`, and the wait further down has to
    // see them grow.
    const qint64& annDecoded = friends.annDecoded;
    const qint64& bobDecoded = friends.bobDecoded;

    // Declared before the settings, so the folder is still there when QSettings is destroyed and
    // writes its file.
    QTemporaryDir settingsFolder;
    QSettings settings(settingsFolder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    MicrophoneModeMonitor microphoneMode(settings);
    const auto clock = std::make_shared<SystemCallClock>();
    CallWindowHook annWindow(ann.model->calls(), microphoneMode, clock, nullptr);
    CallWindowHook bobWindow(bob.model->calls(), microphoneMode, clock, nullptr);

    runTask(ann.model->startCall(bob.id()));
    ASSERT_TRUE(waitUntil([&] { return callWindowShows(bobWindow, "邀请你语音通话"); }, 30000));
    EXPECT_TRUE(bobWindow.window().controller()->isFloating());
    EXPECT_EQ(callWindowScreen(bobWindow)->shownControls(), (QStringList{QStringLiteral("decline"), QStringLiteral("answer")}));
    ASSERT_TRUE(callWindowScreen(annWindow));
    EXPECT_EQ(callWindowScreen(annWindow)->shownControls(), (QStringList{QStringLiteral("mute"), QStringLiteral("cancel")}));

    pressCallControl(bobWindow, QStringLiteral("answer"));
    ASSERT_TRUE(waitUntil([&] {
        const auto& current = ann.model->calls().current();
        return current && current->phase == CallPhase::active();
    }, 30000));
    // Both sides must pass 25 * 1920 = 48000, so sound that flows one way only is not enough.
    ASSERT_TRUE(waitUntil([&] { return annDecoded > 25 * 1920 && bobDecoded > 25 * 1920; }, 30000));
    EXPECT_FALSE(bobWindow.window().controller()->isFloating());
    // The model can be active before ann's window has changed, so the third control is awaited
    // before hangUp is pressed.
    ASSERT_TRUE(waitUntil([&] { return callWindowScreen(annWindow) && callWindowScreen(annWindow)->shownControls().size() == 3; }));

    pressCallControl(annWindow, QStringLiteral("hangUp"));
    ASSERT_TRUE(waitUntil([&] { return callWindowShows(bobWindow, "通话已结束"); }, 30000));
    // The ended call is cleared after its short wait on both sides, and the windows with it.
    ASSERT_TRUE(waitUntil([&] { return !annWindow.window().controller() && !bobWindow.window().controller(); }, 30000));
    EXPECT_FALSE(ann.model->isCallInProgress());
    EXPECT_FALSE(bob.model->isCallInProgress());
}

} // namespace
} // namespace tessarin::test
