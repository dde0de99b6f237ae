/*
 * Tests pinned screenshots, which are frameless panels that stay on top of other windows. The
 * first two tests check the arithmetic for the opening frame and for resizing through static
 * functions. The others open panels through ScreenshotPinnedImageWindow, which keeps a registry of
 * controllers, and drive them with mouse events and menu entries. Copying and saving report their
 * end by a signal, which the tests wait for. Closing takes a controller out of the registry at
 * once, but the object is freed only when deferred deletes are carried out.
 */
#include "Tessarin/Screenshots/Pinned/PinnedImageController.h"
#include "Tessarin/Screenshots/Pinned/PinnedImageView.h"
#include "Tessarin/Screenshots/Pinned/PinnedPanel.h"
#include "Tessarin/Screenshots/Pinned/ScreenshotPinnedImageWindow.h"
#include "tests/screenshots/ScrollPage.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tessarin;
using tessarin::test::samePixels;
using tessarin::test::scrollPage;
using tessarin::test::TempFolder;

namespace {

// Finds an entry of the context menu by its exact title, including the ellipsis character in the
// save entry. Gives null if no entry matches.
QAction* menuAction(PinnedImageController* controller, const QString& title)
{
    for (QAction* action : controller->contextMenu()->actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// A left-button event at `local` in the view, with the pointer at `global` on the screen.
void sendMouse(QWidget* view, QEvent::Type type, QPoint local, QPoint global)
{
    // Qt reports the buttons held after the event, so a release has none. A move has no button of
    // its own, but the left one counts as held, which makes it a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(local), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

void deleteLaterNow()
{
    // deleteLater only posts an event, which would otherwise wait for an event loop. Sending the
    // deferred deletes here, for all objects, lets a test check right away that something is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PinnedImageController, APinnedCopyOpensAtItsScreenSizeWithinThreeQuartersOfTheScreen)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QSize pixels;
        std::optional<QSizeF> displaySize;
        QRect visible;
        QSize expected;
    };
    const QRect laptop(0, 0, 1440, 900);
    // Three quarters of 1440 × 900 is 1080 × 675. For 4000 × 3000 the height is the tighter limit,
    // 675 / 3000 = 0.225, so the width becomes 900. The minimum of 32 applies to each side by
    // itself, so the thin strip gives up its proportions. The fallback width of 480 replaces an
    // unusable display size, even where that enlarges the picture: 400 × 200 becomes 480 × 240.
    const std::vector<Case> cases{
        {"a large picture, limited by the height", {4000, 3000}, std::nullopt, laptop, {900, 675}},
        {"a high-density region at the size it was seen", {1200, 600}, QSizeF(600, 300), laptop, {600, 300}},
        {"a tiny picture is not enlarged but kept at 32 points", {10, 10}, std::nullopt, laptop, {32, 32}},
        {"a thin strip keeps 32 points of height", {300, 10}, std::nullopt, laptop, {300, 32}},
        {"an empty display size falls back to 480 points wide", {400, 200}, QSizeF(0, 0), laptop, {480, 240}},
        {"a display size that is not a number", {400, 300}, QSizeF(nan, nan), laptop, {480, 360}},
        {"fitted to a small screen", {4000, 3000}, std::nullopt, QRect(0, 0, 800, 600), {600, 450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = PinnedImageController::initialFrame(c.pixels, c.displaySize, c.visible);
        EXPECT_EQ(frame.size(), c.expected);
        // Whole-number rectangles cannot always share an exact centre, so a difference of up to 2,
        // both axes added together, is accepted.
        EXPECT_LE((frame.center() - c.visible.center()).manhattanLength(), 2);
    }
    // Centred in the visible frame of the screen it opens on, wherever that lies.
    const QRect second(1440, 25, 1920, 1050);
    const QRect frame = PinnedImageController::initialFrame({800, 400}, std::nullopt, second);
    // The free space is halved and added to the screen's own corner: (1920 - 800) / 2 = 560 and
    // (1050 - 400) / 2 = 325.
    EXPECT_EQ(frame, QRect(1440 + 560, 25 + 325, 800, 400));
}

TEST(PinnedImageView, TheGripResizesWithTheProportionsAndTheTopLeftCornerKept)
{
    struct Case {
        const char* name;
        QSize start;
        QPoint moved;
        QSize expected;
    };
    // Both moves are compared as a change of width. On a 2:1 panel a move of (30, 10) offers 30
    // and 20, and 30 wins. The larger move is judged without its sign: (-100, -10) offers -100 and
    // -20, and the panel shrinks by 100. The shorter side stops at 32, and the longer one follows
    // from the proportions.
    const std::vector<Case> cases{
        {"30 points right", {300, 150}, {30, 0}, {330, 165}},
        {"20 points down counts twice on a wide panel", {300, 150}, {0, 20}, {340, 170}},
        {"the larger of both moves wins", {300, 150}, {30, 10}, {330, 165}},
        {"up and left shrink it", {300, 150}, {-100, -10}, {200, 100}},
        {"a wide panel stops at 64 × 32", {300, 150}, {-1000, 0}, {64, 32}},
        {"a tall panel stops at 32 points wide", {150, 300}, {-1000, 0}, {32, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect start(QPoint(100, 80), c.start);
        // The press lies 5 points inside the corner. Only the distance moved from there counts, so
        // the frame does not jump to the pointer.
        const QPoint pressed = start.bottomRight() - QPoint(5, 5);
        EXPECT_EQ(PinnedImageView::resizedFrame(start, pressed, pressed + c.moved), QRect(start.topLeft(), c.expected));
    }
}

class PinnedScreenshotFixture : public ::testing::Test {
protected:
    ScreenshotPinnedImageWindow pinned;
    // Twice as wide as high, so widening a panel by 30 makes it 15 higher.
    const QImage picture = scrollPage(300, 150, 71);
};

TEST_F(PinnedScreenshotFixture, TheRegistryKeepsEachPanelUntilItCloses)
{
    // An empty picture is refused, and the count of two further down shows that it left nothing in
    // the registry.
    EXPECT_FALSE(pinned.show(QImage()));
    // QPointer turns null when the controller is destroyed, which is how the test sees that a
    // closed panel was really freed.
    QPointer<PinnedImageController> first = pinned.show(picture);
    // 150 pixels shown at 75 points, as for a region captured on a screen of double density.
    QPointer<PinnedImageController> second = pinned.show(picture.copy(0, 0, 150, 150), QSizeF(75, 75));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(pinned.openControllers().size(), 2);
    EXPECT_NE(first->identifier(), second->identifier());
    PinnedPanel* panel = first->panel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("置顶截图"));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel->size(), QSize(300, 150));
    EXPECT_EQ(second->panel()->size(), QSize(75, 75));
    EXPECT_EQ(first->view()->accessibleName(), QStringLiteral("置顶截图，可拖动，双击关闭"));
    QStringList titles;
    for (QAction* action : first->contextMenu()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("复制"), QStringLiteral("存储为…"), QStringLiteral("关闭")}));
    EXPECT_EQ(first->contextMenu()->title(), QStringLiteral("截图"));

    // A double-click anywhere on the picture closes that panel only.
    sendMouse(first->view(), QEvent::MouseButtonDblClick, {150, 70}, panel->geometry().topLeft() + QPoint(150, 70));
    EXPECT_EQ(pinned.openControllers().size(), 1);
    // The closed controller is out of the registry but not yet deleted, so its identifier can
    // still be read here.
    EXPECT_FALSE(pinned.openControllers().contains(first->identifier()));
    deleteLaterNow();
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->panel()->isVisible());

    menuAction(second, QStringLiteral("关闭"))->trigger();
    EXPECT_TRUE(pinned.openControllers().isEmpty());
    deleteLaterNow();
    EXPECT_FALSE(second);
}

TEST_F(PinnedScreenshotFixture, DraggingMovesThePanelAndTheGripResizesIt)
{
    PinnedImageController* controller = pinned.show(picture);
    ASSERT_TRUE(controller);
    PinnedPanel* panel = controller->panel();
    PinnedImageView* view = controller->view();
    // Puts the panel at a known place, so that the position after the drag can be written as plain
    // numbers.
    panel->move(100, 100);
    const QRect start = panel->geometry();

    // The grip: the 16-point square in the lower-right corner.
    const QPoint grip(start.width() - 4, start.height() - 4);
    sendMouse(view, QEvent::MouseButtonPress, grip, start.topLeft() + grip);
    EXPECT_TRUE(view->isResizing());
    // The pointer moves 30 to the right, so the width becomes 330 and the height follows to 165.
    // The upper-left corner stays where it was.
    sendMouse(view, QEvent::MouseMove, grip + QPoint(30, 0), start.topLeft() + grip + QPoint(30, 0));
    sendMouse(view, QEvent::MouseButtonRelease, grip + QPoint(30, 0), start.topLeft() + grip + QPoint(30, 0));
    EXPECT_FALSE(view->isResizing());
    EXPECT_EQ(panel->geometry(), QRect(start.topLeft(), QSize(330, 165)));

    // Anywhere else the panel follows the pointer (offscreen, no window manager moves it).
    const QPoint inside(40, 40);
    // Taken from the geometry after the resize, so that the global point matches the local one.
    const QPoint from = panel->geometry().topLeft() + inside;
    sendMouse(view, QEvent::MouseButtonPress, inside, from);
    EXPECT_FALSE(view->isResizing());
    // The local point stays the same because the panel travels with the pointer. Only the global
    // point moves, by (25, 12), which takes the corner from (100, 100) to (125, 112).
    sendMouse(view, QEvent::MouseMove, inside, from + QPoint(25, 12));
    sendMouse(view, QEvent::MouseButtonRelease, inside, from + QPoint(25, 12));
    EXPECT_EQ(panel->geometry(), QRect(QPoint(125, 112), QSize(330, 165)));
    EXPECT_EQ(pinned.openControllers().size(), 1);
}

TEST_F(PinnedScreenshotFixture, CopyPutsThePictureOnTheClipboardAsPNG)
{
    // Text placed here first shows that copying replaces the clipboard's content instead of adding
    // to it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    PinnedImageController* controller = pinned.show(picture);
    ASSERT_TRUE(controller);
    QSignalSpy copied(controller, &PinnedImageController::copied);
    menuAction(controller, QStringLiteral("复制"))->trigger();
    // wait succeeds only for a signal that arrives while it runs, so this relies on the copy
    // finishing after trigger has returned.
    ASSERT_TRUE(copied.wait(10000));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->hasText());
    ASSERT_TRUE(data->hasFormat(QStringLiteral("image/png")));
    // PNG loses nothing, so the decoded picture can be compared pixel by pixel.
    EXPECT_TRUE(samePixels(QImage::fromData(data->data(QStringLiteral("image/png")), "png"), picture));
    // The picture is also offered as an image, for programs that do not ask for PNG data.
    ASSERT_TRUE(data->hasImage());
    EXPECT_TRUE(samePixels(qvariant_cast<QImage>(data->imageData()), picture));
}

TEST_F(PinnedScreenshotFixture, SavingWritesAPNGThroughOneDialogAndReportsAFailure)
{
    TempFolder folder;
    PinnedImageController* controller = pinned.show(picture);
    ASSERT_TRUE(controller);
    QAction* save = menuAction(controller, QStringLiteral("存储为…"));
    save->trigger();
    QPointer<QFileDialog> dialog = controller->savePanel();
    ASSERT_TRUE(dialog);
    // Choosing save again while the dialog is open must keep the same dialog. Counting the panel's
    // child dialogs would also reveal a second one that savePanel does not return.
    save->trigger();
    EXPECT_EQ(controller->savePanel(), dialog.data());
    EXPECT_EQ(controller->panel()->findChildren<QFileDialog*>().size(), 1);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(), QStringLiteral("截图.png"));

    QSignalSpy finished(controller, &PinnedImageController::saveFinished);
    const QString target = folder.filePath(QStringLiteral("截图.png"));
    dialog->selectFile(target);
    // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(dialog.data())->accept();
    // The dialog is let go as soon as it is accepted, before the result of the write is known.
    EXPECT_FALSE(controller->savePanel());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_TRUE(samePixels(QImage(target, "png"), picture));
    EXPECT_FALSE(controller->saveFailureAlert());

    // A place that cannot be written: the alert, and the panel stays for another try.
    save->trigger();
    ASSERT_TRUE(controller->savePanel());
    // The folder "missing" was never created, so the file cannot be written there.
    controller->savePanel()->selectFile(folder.filePath(QStringLiteral("missing/截图.png")));
    static_cast<QDialog*>(controller->savePanel())->accept();
    ASSERT_TRUE(finished.wait(10000));
    // The spy still holds the first save's result, so the new one is the last entry.
    EXPECT_FALSE(finished.last().first().toBool());
    QMessageBox* alert = controller->saveFailureAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("截图保存失败"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("请检查保存位置是否可写，然后重试。"));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("好"));
    EXPECT_EQ(pinned.openControllers().size(), 1);
    EXPECT_TRUE(controller->panel()->isVisible());
}

TEST_F(PinnedScreenshotFixture, ClosingWhileTheSaveDialogIsOpenCancelsItAndReleasesThePanel)
{
    TempFolder folder;
    QPointer<PinnedImageController> controller = pinned.show(picture);
    ASSERT_TRUE(controller);
    menuAction(controller, QStringLiteral("存储为…"))->trigger();
    QPointer<QFileDialog> dialog = controller->savePanel();
    ASSERT_TRUE(dialog);
    dialog->selectFile(folder.filePath(QStringLiteral("截图.png")));
    // Closes the image with a file name chosen but the dialog not accepted, which has to count as
    // a cancel.
    controller->closeImage();
    EXPECT_TRUE(pinned.openControllers().isEmpty());
    // Until the deferred deletes run, the dialog may still exist as long as it is hidden.
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    deleteLaterNow();
    EXPECT_FALSE(controller);
    EXPECT_FALSE(dialog);
    // selectFile only filled in the name, so no file may appear.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("截图.png"))));
}

} // namespace
