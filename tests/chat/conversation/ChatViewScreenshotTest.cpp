/*
 * Takes screenshots from a conversation page, starting at the tool button, the options menu or the
 * shortcut and ending in the preview sheet, the forward sheet, an alert or nothing. openPage gives
 * the page a capture controller that works on the fake desktop. A test starts a capture, waits for
 * the overlay's panels, drags a region in the first one and finishes with a key or an editor
 * action. The result presenter then holds what the page shows, and it is read only after the
 * capture has ended.
 */
#include "Tessarin/Chat/Conversation/ChatScreenshots.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Screenshots/Editor/CaptureOverlayPanel.h"
#include "Tessarin/Screenshots/Editor/CaptureOverlayView.h"
#include "Tessarin/Screenshots/Editor/ScreenshotCaptureController.h"
#include "Tessarin/Screenshots/Editor/ScreenshotEditorController.h"
#include "Tessarin/Screenshots/Preview/ScreenshotPreview.h"
#include "Tessarin/Screenshots/Preview/ScreenshotSettingsView.h"
#include "Tessarin/Screenshots/Results/ScreenshotResultPresenter.h"
#include "Tessarin/Screenshots/Results/TemporaryScreenshotFolder.h"
#include "tests/chat/conversation/ConversationFixture.h"
#include "tests/screenshots/FakeScreenCaptureSource.h"
#include "tests/screenshots/OverlayStage.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

// A conversation page whose screenshots freeze a fake desktop of one 400 x 300 point display.
class ChatViewScreenshotTest : public ConversationFixture {
protected:
    void openPage()
    {
        open();
        // One display, 400 x 300 points at two pixels per point, so saved images are twice the
        // selected size each way.
        desktop->screenList = {ScreenCaptureSource::Screen{1, QRectF(0, 0, 400, 300), 2, true}};
        ChatView::Environment environment;
        environment.makeScreenshotCapture = [this](QObject* parent) {
            ScreenshotEditorEnvironment e;
            e.desktop = desktop;
            // Points at the fixture's own ini file in the temporary folder, so the tests neither
            // read nor change the user's settings.
            e.settings = &settings;
            e.temporaryRoot = TemporaryScreenshotFolder::defaultRoot();
            // A fixed position on the fake display, outside the region the tests drag, so the real
            // pointer has no influence.
            e.pointer = [] { return QPointF(390, 10); };
            return new ScreenshotCaptureController(std::move(e), parent);
        };
        makeView({800, 600}, std::move(environment));
    }

    ScreenshotCaptureController* capture() const { return view->screenshots()->capture(); }
    ScreenshotResultPresenter* results() const { return view->screenshots()->results(); }

    // Waits for the overlay, selects a region and presses a key in it.
    void finishWith(int key)
    {
        ASSERT_TRUE(capture()->isCapturing());
        ScreenshotEditorController* editor = capture()->editor();
        ASSERT_TRUE(editor);
        // A QSignalSpy sees only signals emitted after it is made. If the panels are already up,
        // presented has been emitted and waiting for it would time out.
        if (editor->panels().isEmpty()) {
            QSignalSpy presented(editor, &ScreenshotEditorController::presented);
            ASSERT_TRUE(presented.wait());
        }
        QWindow* overlay = editor->panels().first()->windowHandle();
        testing::pointerDrag(overlay, {20, 30}, {120, 80});
        QTest::keyClick(overlay, Qt::Key(key));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !capture()->isCapturing(); }));
    }

    QToolButton* optionsButton() const
    {
        for (QToolButton* button : view->composer()->findChildren<QToolButton*>()) {
            if (button->accessibleName() == QStringLiteral("截图选项"))
                return button;
        }
        return nullptr;
    }

    TempFolder folder;
    // Has to stay below folder: members are initialised in order of declaration, and this path is
    // taken from it.
    QSettings settings{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::shared_ptr<FakeScreenCaptureSource> desktop = std::make_shared<FakeScreenCaptureSource>();
};

TEST_F(ChatViewScreenshotTest, TheScreenshotButtonEndsInThePreviewSheet)
{
    openPage();
    QAbstractButton* shot = nullptr;
    for (QAbstractButton* button : view->composer()->toolRow()->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("截图"))
            shot = button;
    }
    ASSERT_TRUE(shot);
    shot->click();
    finishWith(Qt::Key_Return);
    ASSERT_TRUE(results()->pendingScreenshot());
    ASSERT_TRUE(results()->preview());
    EXPECT_TRUE(results()->preview()->isVisible());
    // The drag from (20, 30) to (120, 80) covers 100 x 50 points, which at two pixels per point
    // gives 200 x 100.
    EXPECT_EQ(QImage(results()->pendingScreenshot()->toLocalFile()).size(), QSize(200, 100));
}

TEST_F(ChatViewScreenshotTest, TheHiddenScreenshotEntryHidesTheWindowAndForwardOpensTheSheet)
{
    openPage();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QToolButton* options = optionsButton();
    ASSERT_TRUE(options);
    const QList<QAction*> entries = options->menu()->actions();
    // Checked before the entries at 0 and 2 are used, since an index past the end of a QList is
    // not allowed.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.at(0)->text(), QStringLiteral("隐藏窗口截图"));
    entries.at(0)->trigger();
    // Checked before the event loop runs again: the page is hidden by the time trigger returns,
    // ahead of the overlay's appearance.
    EXPECT_FALSE(view->isVisible()); // out of the pictures

    ScreenshotEditorController* editor = capture()->editor();
    ASSERT_TRUE(editor);
    QSignalSpy presented(editor, &ScreenshotEditorController::presented);
    ASSERT_TRUE(presented.wait());
    testing::pointerDrag(editor->panels().first()->windowHandle(), {20, 30}, {120, 80});
    // Forwarding is asked of the editor directly, with the active view's document, which carries
    // the region just dragged.
    editor->finish(ScreenshotEditorAction::forward, editor->activeView()->document());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !capture()->isCapturing(); }));
    // The page that was hidden for the capture has to be back once it ends, as the forward sheet
    // belongs to it.
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(results()->forwardedScreenshot());
    EXPECT_TRUE(results()->forwardSheet());

    EXPECT_EQ(entries.at(2)->text(), QStringLiteral("设置"));
    entries.at(2)->trigger();
    ASSERT_TRUE(view->screenshots()->settings());
    EXPECT_TRUE(view->state().showingScreenshotSettings);
}

TEST_F(ChatViewScreenshotTest, TheShortcutWhileACaptureRunsShowsTheBusyAlert)
{
    openPage();
    view->screenshots()->screenshotShortcutPressed();
    ASSERT_TRUE(capture()->isCapturing());
    // The second press must not replace or end the first capture: it only brings the alert, and
    // the first is still running afterwards.
    view->screenshots()->screenshotShortcutPressed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results()->failureAlert() != nullptr; }));
    EXPECT_EQ(results()->failureAlert()->windowTitle(), QStringLiteral("截图失败"));
    EXPECT_EQ(results()->failureAlert()->text(), QStringLiteral("已有截图正在进行"));
    EXPECT_TRUE(capture()->isCapturing());

    // Escape in the overlay: nothing more to show.
    finishWith(Qt::Key_Escape);
    // The cancelled capture has ended by now, since finishWith waits for that, so a result would
    // already have had its chance to be set.
    EXPECT_FALSE(results()->pendingScreenshot());
    EXPECT_FALSE(results()->forwardedScreenshot());
}

} // namespace
} // namespace tessarin::test
