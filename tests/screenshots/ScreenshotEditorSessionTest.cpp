#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Editor/CaptureOverlayPanel.h"
#include "Tessarin/Screenshots/Editor/CaptureOverlayView.h"
#include "Tessarin/Screenshots/Editor/ScreenshotCaptureController.h"
#include "Tessarin/Screenshots/Editor/ScreenshotEditorController.h"
#include "Tessarin/Screenshots/Pinned/PinnedImageController.h"
#include "Tessarin/Screenshots/Pinned/ScreenshotPinnedImageWindow.h"
#include "Tessarin/Screenshots/Results/TemporaryScreenshotFolder.h"
#include "Tessarin/Screenshots/Review/ScreenshotLongImageReview.h"
#include "Tessarin/Screenshots/Scrolling/ScreenshotScrollingCapture.h"
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureSessions.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextState.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextWindowController.h"
#include "tests/screenshots/FakeScreenCaptureSource.h"
#include "tests/screenshots/OverlayStage.h"
#include "tests/support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tessarin;
using namespace tessarin::test;
using namespace tessarin::testing;
using Action = ScreenshotEditorAction;

namespace {

using DesktopScreen = ScreenCaptureSource::Screen;

// One session over a fake desktop of one 400 x 300 point display at scale 2, with the
// clipboard, the save dialog and the pointer played by the fixture.
struct SessionFixture : ::testing::Test {
    // Declared first because the settings path is built from it. Members are destroyed in reverse
    // order, so the folder outlives what is stored in it.
    QTemporaryDir scratch;
    QSettings settings{scratch.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::shared_ptr<FakeScreenCaptureSource> desktop = std::make_shared<FakeScreenCaptureSource>();
    ScreenshotPinnedImageWindow pinned;
    QList<QByteArray> clipboard;
    // The answer copyPNG gives the editor; false plays a clipboard that refuses the picture.
    bool clipboardAccepts = true;
    // The answer of the save dialog; no value means the user dismissed it.
    std::optional<QString> savePath;
    int saveDialogs = 0;
    // Starts as true so that EXPECT_FALSE on it also fails when the dialog was never asked for.
    bool overlaysShownDuringSave = true;
    // Declared last and so destroyed first: its environment holds pointers to settings and pinned
    // and callbacks that use this fixture.
    std::unique_ptr<ScreenshotEditorController> editor;

    void SetUp() override
    {
        // The picture below is stored under the same id, 1, as this display. Both must be in place
        // before a run starts.
        desktop->screenList = {DesktopScreen{1, QRectF(0, 0, 400, 300), 2, true}};
        desktop->pictures.insert(1, overlaySnapshot().image);
        editor = std::make_unique<ScreenshotEditorController>(environment());
    }

    // Nothing in the fixture creates this folder. One test relies on that and puts a plain file at
    // the path.
    QString root() const { return scratch.filePath(QStringLiteral("shots")); }

    ScreenshotEditorEnvironment environment()
    {
        ScreenshotEditorEnvironment environment;
        environment.desktop = desktop;
        environment.settings = &settings;
        environment.pinnedScreenshots = &pinned;
        environment.temporaryRoot = root();
        // Inside the first display, which spans x from 0 to 400. The test with two displays relies
        // on this to know which view is active at the start.
        environment.pointer = [] { return QPointF(390, 10); };
        // The bytes are recorded before the answer is given, so a refused copy counts in clipboard
        // too.
        environment.copyPNG = [this](const QByteArray& png) {
            clipboard.append(png);
            return clipboardAccepts;
        };
        // Answers before it returns, so the outcome of a save can be checked right after act. It
        // reads the panels of the fixture's own editor, which must therefore be the one that is
        // saving.
        environment.chooseSaveFile = [this](std::function<void(std::optional<QString>)> chosen) {
            ++saveDialogs;
            overlaysShownDuringSave = editor->panels().first()->isVisible();
            chosen(savePath);
        };
        return environment;
    }

    // Starts a run and waits for its overlays.
    QCoro::Task<ScreenshotCaptureResult> open(ScreenshotEditorController& session, bool hideWindow = false,
                                              QWidget* window = nullptr)
    {
        // The spy is connected before run because a QCoro task starts at once and may emit
        // presented before run returns. In that case the count is already above zero, and waiting
        // would only time out.
        QSignalSpy presented(&session, &ScreenshotEditorController::presented);
        QCoro::Task<ScreenshotCaptureResult> running = session.run(hideWindow, window);
        EXPECT_TRUE(presented.count() > 0 || presented.wait());
        return running;
    }

    CaptureOverlayView* view(int display = 0) const { return editor->panels().at(display)->view(); }
    // The native window that pointer and key events are sent to. Use it after open, since a widget
    // has no window handle until its native window exists.
    QWindow* window(int display = 0) const { return editor->panels().at(display)->windowHandle(); }

    // A selection of view (20, 30, 100, 50): pixels (40, 60, 200, 100) of the display.
    void select(int display = 0)
    {
        // The drag runs from corner to corner: 120 - 20 = 100 wide and 80 - 30 = 50 high. The
        // ASSERT below leaves only this helper when it fails; the calling test goes on.
        pointerDrag(window(display), {20, 30}, {120, 80});
        ASSERT_TRUE(view(display)->document());
    }

    // Passes the document of the first display's view. A test that acts on the review's document
    // calls finish itself.
    void act(Action action) { editor->finish(action, view()->document()); }

    // Counts the folders left under the root. A root that was never created gives an empty list,
    // so a test can ask before anything was written.
    QStringList screenshotFolders() const
    {
        return QDir(root()).entryList({QStringLiteral("tessarin-screenshot-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

// Tells which outcome a run ended with, without reading its contents. Tests that need the contents
// use std::get, which throws on the wrong outcome and so fails the test.
template <typename Case>
bool holds(const ScreenshotCaptureResult& result)
{
    return std::holds_alternative<Case>(result.value);
}

TEST_F(SessionFixture, DoneAndForwardHandOverAPNGInAFolderOfItsOwn)
{
    struct Case {
        Action action;
        bool forward;
    };
    // Both actions write the same kind of file and differ only in the outcome that carries its
    // URL. Each pass removes its folder, which is why none may remain after the loop.
    for (const Case c : {Case{Action::done, false}, Case{Action::forward, true}}) {
        SCOPED_TRACE(c.forward ? "forward" : "done");
        editor = std::make_unique<ScreenshotEditorController>(environment());
        QCoro::Task<ScreenshotCaptureResult> running = open(*editor);
        ASSERT_EQ(editor->panels().size(), 1);
        EXPECT_EQ(editor->activeView(), view());
        select();
        act(c.action);
        // The overlays are gone as soon as finish returns, before the task's result is fetched.
        EXPECT_TRUE(editor->panels().isEmpty());
        const ScreenshotCaptureResult result = runTask(std::move(running));
        const QUrl url = c.forward ? std::get<ScreenshotCaptureResult::Forward>(result.value).url
                                   : std::get<ScreenshotCaptureResult::Captured>(result.value).url;
        const QFileInfo file(url.toLocalFile());
        EXPECT_EQ(file.fileName(), "截图.png");
        EXPECT_TRUE(file.dir().dirName().startsWith("tessarin-screenshot-"));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        // path() is the folder around the file, so this checks that group and others have no
        // access to the folder itself.
        EXPECT_FALSE(QFile::permissions(file.path()) & others);
        const QImage written(file.filePath());
        // 100 x 50 points at scale 2 make 200 x 100 pixels; the picture is written at the
        // display's resolution.
        EXPECT_EQ(written.size(), QSize(200, 100));
        EXPECT_EQ(written.pixelColor(10, 10), QColor(40, 90, 200));
        removeTemporaryScreenshot(url, root());
    }
    EXPECT_TRUE(screenshotFolders().isEmpty());
}

TEST_F(SessionFixture, ReturnFinishesAndEscapeCancelsWithoutAFolder)
{
    QCoro::Task<ScreenshotCaptureResult> running = open(*editor);
    select();
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_TRUE(holds<ScreenshotCaptureResult::Captured>(runTask(std::move(running))));

    editor = std::make_unique<ScreenshotEditorController>(environment());
    running = open(*editor);
    select();
    // With a drawing tool chosen, Escape must still end the session and not just put the tool
    // away.
    view()->document()->selectTool(ScreenshotAnnotationTool::rectangle);
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(holds<ScreenshotCaptureResult::Cancelled>(runTask(std::move(running))));
    EXPECT_TRUE(editor->isCancelled());
    EXPECT_EQ(screenshotFolders().size(), 1); // only the one handed over before
}

TEST_F(SessionFixture, CopyPutsThePNGOnTheClipboardAndEndsWithoutAFile)
{
    QCoro::Task<ScreenshotCaptureResult> running = open(*editor);
    select();
    clipboardAccepts = false;
    // The refused copy must leave the session open with a reason on screen, so that the same
    // selection can be copied again.
    act(Action::copy);
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(view()->status(), "无法复制截图，请重试。");

    clipboardAccepts = true;
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier);
    // A successful copy ends as Cancelled: the caller gets no file, because the picture went to
    // the clipboard.
    EXPECT_TRUE(holds<ScreenshotCaptureResult::Cancelled>(runTask(std::move(running))));
    // Two entries, the refused attempt and the accepted one; the last is the one decoded below.
    ASSERT_EQ(clipboard.size(), 2);
    QImage copied;
    ASSERT_TRUE(copied.loadFromData(clipboard.last(), "PNG"));
    EXPECT_EQ(copied.size(), QSize(200, 100));
    EXPECT_TRUE(screenshotFolders().isEmpty());
}

TEST_F(SessionFixture, SaveWritesTheChosenFileAndReturnsToTheSameSelection)
{
    QCoro::Task<ScreenshotCaptureResult> running = open(*editor);
    select();
    savePath = scratch.filePath(QStringLiteral("saved.png"));
    act(Action::save);
    EXPECT_EQ(saveDialogs, 1);
    // The overlays must be out of the way by the time the dialog is asked for. After the save they
    // return with the selection unchanged and no status line.
    EXPECT_FALSE(overlaysShownDuringSave);
    EXPECT_EQ(QImage(*savePath).size(), QSize(200, 100));
    EXPECT_TRUE(editor->panels().first()->isVisible());
    EXPECT_EQ(view()->selection(), QRectF(20, 30, 100, 50));
    EXPECT_FALSE(view()->status());

    // A place that cannot be written: the reason shows, the editor stays.
    savePath = scratch.filePath(QStringLiteral("missing/folder/saved.png"));
    act(Action::save);
    // Only the start of the message is compared, as the reason follows it. ASSERT guards the
    // dereference of the optional on the next line.
    ASSERT_TRUE(view()->status());
    EXPECT_TRUE(view()->status()->startsWith("保存失败：")) << view()->status()->toStdString();
    // Dismissed: nothing written, back in the editor.
    savePath.reset();
    act(Action::save);
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(view()->selection(), QRectF(20, 30, 100, 50));
    editor->cancelSession();
    EXPECT_TRUE(holds<ScreenshotCaptureResult::Cancelled>(runTask(std::move(running))));
}

TEST_F(SessionFixture, PinOpensAPinnedPictureAtItsSizeOnScreen)
{
    QCoro::Task<ScreenshotCaptureResult> running = open(*editor);
    select();
    act(Action::pin);
    // Pinning hands no file to the caller either, so the run ends as Cancelled while the pinned
    // picture stays open.
    EXPECT_TRUE(holds<ScreenshotCaptureResult::Cancelled>(runTask(std::move(running))));
    ASSERT_EQ(pinned.openControllers().size(), 1);
    const PinnedImageController* controller = *pinned.openControllers().cbegin();
    EXPECT_EQ(controller->image().size(), QSize(200, 100));
    EXPECT_TRUE(screenshotFolders().isEmpty());
}

TEST_F(SessionFixture, TranslateAndOcrOpenATextWindowWhileTheOverlaysStepAside)
{
    QCoro::Task<ScreenshotCaptureResult> running = open(*editor);
    select();
    const struct {
        Action action;
        QString title;
    } cases[] = {
        {Action::ocr, QStringLiteral("提取文字")},
        {Action::translate, QStringLiteral("截图翻译")},
    };
    // Both cases run in one session, so the second also shows that the overlays came back usable
    // after the first window closed.
    for (const auto& c : cases) {
        act(c.action);
        const QList<ScreenshotTextWindowController*> windows = ScreenshotTextWindowController::openWindows();
        ASSERT_EQ(windows.size(), 1);
        EXPECT_EQ(windows.first()->window()->windowTitle(), c.title);
        EXPECT_EQ(windows.first()->state()->image().size(), QSize(200, 100));
        EXPECT_FALSE(editor->panels().first()->isVisible());
        EXPECT_TRUE(editor->isOpen());
        windows.first()->window()->close();
        // Closing may only post the deletion of the window. No event loop is running here, so the
        // deferred deletes are delivered by hand before the list of open windows is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(ScreenshotTextWindowController::openWindows().isEmpty());
        EXPECT_TRUE(editor->panels().first()->isVisible());
    }
    editor->cancelSession();
    EXPECT_TRUE(holds<ScreenshotCaptureResult::Cancelled>(runTask(std::move(running))));
}

TEST_F(SessionFixture, FailuresInsideTheEditorAreAStatusLine)
{
    QCoro::Task<ScreenshotCaptureResult> running = open(*editor);
    select();
    // The fixture's environment leaves scrollingCaptures unset, and a session without it answers
    // the scroll action with this status.
    const struct {
        Action action;
        const char* status;
    } unavailable[] = {
        {Action::scroll, "暂不支持滚动截图。"},
    };
    for (const auto& c : unavailable) {
        act(c.action);
        EXPECT_EQ(view()->status(), c.status);
        EXPECT_TRUE(editor->isOpen());
    }

    // The picture cannot be written: nothing is left behind.
    QFile blocker(root());
    // A plain file now sits where the root folder should be, so no screenshot folder can be
    // created below it. It must still be a plain file after the failed attempt.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    act(Action::done);
    EXPECT_EQ(view()->status(), "无法生成截图：无法创建截图的临时文件夹。");
    EXPECT_TRUE(editor->isOpen());
    EXPECT_TRUE(QFileInfo(root()).isFile());

    // A crop with no whole pixel in it.
    view()->document()->setCropRect(QRectF(900, 900, 10, 10));
    act(Action::forward);
    // The root is still blocked by the file, yet the status is about the selection: the crop is
    // checked before a folder is created. The crop at 900 lies outside the display both in points
    // (400 x 300) and in pixels (800 x 600).
    EXPECT_EQ(view()->status(), "请选择有效的截图范围。");
    editor->cancelSession();
    EXPECT_TRUE(holds<ScreenshotCaptureResult::Cancelled>(runTask(std::move(running))));
}

TEST_F(SessionFixture, AScrollingCaptureEndsInTheReviewOfTheLongPicture)
{
    ScrollingCaptureSessions scrolling;
    ScreenshotEditorEnvironment withScrolling = environment();
    // With this set the scroll action starts a real scrolling session. The environment is passed
    // when the editor is built, so the fixture's editor has to be replaced.
    withScrolling.scrollingCaptures = &scrolling;
    editor = std::make_unique<ScreenshotEditorController>(withScrolling);
    QCoro::Task<ScreenshotCaptureResult> running = open(*editor);
    select();
    act(Action::scroll);
    EXPECT_FALSE(editor->panels().first()->isVisible());
    ASSERT_EQ(scrolling.activeSessions().size(), 1);
    // The region checked next measures y upwards from the bottom of the display: 300 - 30 - 50 =
    // 220, while x and the size stay as selected.
    ScreenshotScrollingCapture* capture = *scrolling.activeSessions().cbegin();
    // Global space: the selection's top-left point (20, 30) lies 30 points below the top.
    EXPECT_EQ(capture->region(), QRectF(20, 220, 100, 50));

    // Cancelled: back to the same selection.
    capture->cancel();
    // The overlays come back only once the event loop has run, hence the wait instead of a direct
    // check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->panels().first()->isVisible(); }));
    EXPECT_EQ(view()->selection(), QRectF(20, 30, 100, 50));

    act(Action::scroll);
    // Every scroll action starts a new session, so the pointer is fetched again; the cancelled one
    // must not be used any more.
    capture = *scrolling.activeSessions().cbegin();
    // Finish needs a first frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture->hasImage(); }));
    capture->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->reviewWindow() != nullptr; }));
    EXPECT_EQ(editor->reviewWindow()->windowTitle(), "编辑长截图");
    ASSERT_TRUE(editor->reviewDocument());
    // Kept by value, because the review and its document are closed before the size is compared
    // with the second picture.
    const QSize longPicture = editor->reviewDocument()->sourceImage().size();
    EXPECT_EQ(longPicture.width(), 200);
    // Closing the review returns to the overlays; a second long screenshot can be taken.
    editor->reviewWindow()->close();
    EXPECT_FALSE(editor->reviewWindow());
    EXPECT_TRUE(editor->panels().first()->isVisible());
    act(Action::scroll);
    capture = *scrolling.activeSessions().cbegin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture->hasImage(); }));
    capture->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->reviewWindow() != nullptr; }));
    // Finishing from the review passes the review's document, not the overlay's, so the long
    // picture is what gets written. Its size must match the first one, as both captures cover the
    // same region of the same desktop.
    editor->finish(Action::done, editor->reviewDocument());
    const ScreenshotCaptureResult result = runTask(std::move(running));
    const QUrl url = std::get<ScreenshotCaptureResult::Captured>(result.value).url;
    EXPECT_EQ(QImage(url.toLocalFile()).size(), longPicture);
    EXPECT_FALSE(editor->reviewWindow());
}

// The overlays are hidden while the long picture is reviewed: a failure there shows in the
// review, which stays open.
TEST_F(SessionFixture, AFailureInTheReviewShowsInTheReview)
{
    ScrollingCaptureSessions scrolling;
    ScreenshotEditorEnvironment withScrolling = environment();
    withScrolling.scrollingCaptures = &scrolling;
    // Replaces the fixture's dialog with one that only answers; it neither counts nor looks at the
    // overlays.
    withScrolling.chooseSaveFile = [this](std::function<void(std::optional<QString>)> chosen) { chosen(savePath); };
    editor = std::make_unique<ScreenshotEditorController>(withScrolling);
    QCoro::Task<ScreenshotCaptureResult> running = open(*editor);
    select();
    act(Action::scroll);
    ScreenshotScrollingCapture* capture = *scrolling.activeSessions().cbegin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture->hasImage(); }));
    capture->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->reviewWindow() != nullptr; }));
    // The status is read from the review widget inside the window, since a message on the hidden
    // overlays would not be seen.
    auto* review = editor->reviewWindow()->findChild<ScreenshotLongImageReview*>();
    ASSERT_TRUE(review);
    EXPECT_FALSE(review->status());

    savePath = scratch.filePath(QStringLiteral("missing/folder/saved.png"));
    clipboardAccepts = false;
    // The save text is only the start of its message, so the loop compares with startsWith for
    // both cases.
    const struct {
        Action action;
        const char* status;
    } cases[] = {{Action::save, "保存失败："}, {Action::copy, "无法复制截图，请重试。"}};
    for (const auto& c : cases) {
        // Neither failure closes the review, so the second action runs on the same document and
        // its message has to replace the first.
        editor->finish(c.action, editor->reviewDocument());
        ASSERT_TRUE(review->status()) << c.status;
        EXPECT_TRUE(review->status()->startsWith(QString::fromUtf8(c.status))) << review->status()->toStdString();
        EXPECT_TRUE(editor->reviewWindow() && editor->reviewWindow()->isVisible()) << c.status;
        EXPECT_FALSE(editor->panels().first()->isVisible()) << c.status;
    }
    editor->cancelSession();
    EXPECT_TRUE(holds<ScreenshotCaptureResult::Cancelled>(runTask(std::move(running))));
}

TEST_F(SessionFixture, UndoAndRedoMoveTheSelectionFrame)
{
    QCoro::Task<ScreenshotCaptureResult> running = open(*editor);
    select();
    // The selection's right edge is at x = 120, so a press at 121, halfway down, still grabs it.
    // The edge lands on the pointer at 200 and the width becomes 200 - 20 = 180; moving by the
    // drag distance of 79 would give 179.
    pointerDrag(window(), {121, 55}, {200, 55});
    EXPECT_EQ(view()->selection(), QRectF(20, 30, 180, 50));
    // Undo and redo also go through finish but keep the session open; cancel is what ends it.
    act(Action::undo);
    EXPECT_EQ(view()->selection(), QRectF(20, 30, 100, 50));
    act(Action::redo);
    EXPECT_EQ(view()->selection(), QRectF(20, 30, 180, 50));
    act(Action::cancel);
    EXPECT_TRUE(holds<ScreenshotCaptureResult::Cancelled>(runTask(std::move(running))));
    // A session completes once; a later action changes nothing.
    editor->finish(Action::done, nullptr);
    EXPECT_TRUE(screenshotFolders().isEmpty());
}

TEST_F(SessionFixture, OnlyOneDisplayHoldsASelection)
{
    // Added before open, because the displays are read when the run starts.
    desktop->screenList.append(DesktopScreen{2, QRectF(400, 0, 400, 300), 1, false});
    QCoro::Task<ScreenshotCaptureResult> running = open(*editor);
    ASSERT_EQ(editor->panels().size(), 2);
    // The pointer is on the first display.
    EXPECT_EQ(editor->activeView(), view(0));
    EXPECT_EQ(editor->panels().at(1)->geometry(), QRect(400, 0, 400, 300));
    EXPECT_EQ(view(1)->snapshot().frame, QRectF(400, 0, 400, 300));
    select(0);
    // Starting a selection on the second display must drop the first display's selection together
    // with its document, so that one document is left to act on.
    select(1);
    EXPECT_EQ(editor->activeView(), view(1));
    EXPECT_FALSE(view(0)->selection());
    EXPECT_FALSE(view(0)->document());
    EXPECT_EQ(view(1)->document()->cropRect(), QRectF(20, 30, 100, 50));
    editor->cancelSession();
    runTask(std::move(running));
}

TEST_F(SessionFixture, FailuresBeforeTheOverlaysEndTheCaptureAndRestoreTheWindow)
{
    QWidget chat;
    chat.show();
    // The run fails before any overlay is presented, so it is awaited directly; open would wait
    // for a signal that does not come.
    desktop->refusal = ScreenCaptureSource::Refused::Reason::permission;
    const ScreenshotCaptureResult refused = runTask(editor->run(true, &chat));
    const auto& failed = std::get<ScreenshotCaptureResult::Failed>(refused.value).failure;
    EXPECT_EQ(failed.kind(), ScreenshotCaptureFailure::Kind::capture);
    EXPECT_TRUE(failed.message().startsWith("请在系统设置的")) << failed.message().toStdString();
    // The window was hidden for the capture, and a failure must bring it back.
    EXPECT_TRUE(chat.isVisible());
    EXPECT_TRUE(editor->panels().isEmpty());

    desktop->refusal.reset();
    desktop->screenList.clear();
    editor = std::make_unique<ScreenshotEditorController>(environment());
    const ScreenshotCaptureResult none = runTask(editor->run(false, nullptr));
    EXPECT_EQ(std::get<ScreenshotCaptureResult::Failed>(none.value).failure.message(), "没有可用于截图的显示器。");
}

TEST_F(SessionFixture, TheSourceWindowIsHiddenWhileTheDisplaysFreeze)
{
    QWidget chat;
    chat.show();
    // Empty until the capture is held. An empty optional does not equal false, so the check below
    // also fails if the hook never ran.
    std::optional<bool> visibleDuringCapture;
    // The display's picture waits until the capture is stopped, as the page going away would.
    desktop->heldDisplays = {1};
    std::stop_source stop;
    // Runs while the display's picture is still pending, the moment at which the window must
    // already be hidden. The stop it requests then lets the run end, and the window must be shown
    // again.
    desktop->onHeld = [&] {
        visibleDuringCapture = chat.isVisible();
        stop.request_stop();
    };
    const ScreenshotCaptureResult result = runTask(editor->run(true, &chat, stop.get_token()));
    EXPECT_EQ(visibleDuringCapture, false);
    EXPECT_TRUE(holds<ScreenshotCaptureResult::Cancelled>(result));
    EXPECT_TRUE(chat.isVisible());
}

TEST_F(SessionFixture, ASecondCaptureWhileOneRunsIsBusy)
{
    ScreenshotCaptureController capture(environment());
    QSignalSpy capturing(&capture, &ScreenshotCaptureController::isCapturingChanged);
    // The capture runs up to its first wait before this call returns, so isCapturing and the
    // editor can be checked at once.
    QCoro::Task<ScreenshotCaptureResult> first = capture.capture(false);
    EXPECT_TRUE(capture.isCapturing());
    ASSERT_TRUE(capture.editor());
    QSignalSpy presented(capture.editor(), &ScreenshotEditorController::presented);
    ASSERT_TRUE(presented.wait());

    // The second attempt fails at once and must leave the first session open.
    const ScreenshotCaptureResult second = runTask(capture.capture(true));
    const auto& busy = std::get<ScreenshotCaptureResult::Failed>(second.value).failure;
    EXPECT_EQ(busy.kind(), ScreenshotCaptureFailure::Kind::busy);
    EXPECT_EQ(busy.message(), "已有截图正在进行");
    EXPECT_TRUE(capture.editor()->isOpen());

    capture.editor()->cancelSession();
    EXPECT_TRUE(holds<ScreenshotCaptureResult::Cancelled>(runTask(std::move(first))));
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_FALSE(capture.editor());
    // One change to true and one to false. The refused attempt adds none, since the state did not
    // change.
    EXPECT_EQ(capturing.count(), 2);

    // A new capture starts at once, with a new session.
    QCoro::Task<ScreenshotCaptureResult> again = capture.capture(false);
    EXPECT_TRUE(capture.isCapturing());
    QSignalSpy shown(capture.editor(), &ScreenshotEditorController::presented);
    ASSERT_TRUE(shown.wait());
    capture.editor()->cancelSession();
    runTask(std::move(again));
}

TEST_F(SessionFixture, APageThatGoesAwayEndsItsCapture)
{
    auto capture = std::make_unique<ScreenshotCaptureController>(environment());
    QCoro::Task<ScreenshotCaptureResult> running = capture->capture(false);
    QSignalSpy presented(capture->editor(), &ScreenshotEditorController::presented);
    ASSERT_TRUE(presented.wait());
    // A QPointer becomes null when its object is deleted, so it can still be tested after the
    // controller is gone.
    QPointer<CaptureOverlayPanel> panel = capture->editor()->panels().first();
    // Destroys the controller while its capture is still running. The task outlives it and must
    // complete as Cancelled instead of waiting for ever.
    capture.reset();
    EXPECT_TRUE(holds<ScreenshotCaptureResult::Cancelled>(runTask(std::move(running))));
    EXPECT_FALSE(panel);
}

} // namespace
