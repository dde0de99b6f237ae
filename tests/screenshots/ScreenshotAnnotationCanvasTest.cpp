/*
 * Drives the annotation canvas with synthetic mouse, key and wheel events, then checks the
 * document that the canvas edits. Tests name places in picture pixels; the fixture turns them into
 * canvas points with view(), two points to a pixel, and sends the events straight to the canvas. A
 * gesture that changes something has to end as one undo step with no snapshot left pending. Keys
 * the canvas does not use turn up in the host's list, so tests can tell used keys from passed
 * ones. The last two tests set up canvases of their own and read drawn pixels.
 */
#include "Tessarin/Screenshots/Annotation/ScreenshotInlineTextView.h"
#include "tests/screenshots/AnnotationShape.h"
#include "tests/screenshots/CanvasStage.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tessarin;
using Tool = ScreenshotAnnotationTool;

namespace {

struct CanvasFixture : ::testing::Test, tessarin::testing::CanvasStage {
    // A move event names no button of its own and lists the left one as held, which is what makes
    // it part of a drag. It is sent synchronously, so the document can be checked as soon as this
    // returns.
    void move(QPointF image, Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(view(image)), canvas->mapToGlobal(QPointF(view(image))),
                          Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(canvas, &event);
    }

    // The midpoint is a move of its own, so a pen sees three places: press, middle and end. The
    // release is at the place of the last move.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(canvas, Qt::LeftButton, modifiers, view(from));
        move((from + to) / 2, modifiers);
        move(to, modifiers);
        QTest::mouseRelease(canvas, Qt::LeftButton, modifiers, view(to));
    }

    void click(QPointF at) { QTest::mouseClick(canvas, Qt::LeftButton, {}, view(at)); }

    void key(int key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(canvas, Qt::Key(key), modifiers); }

    // Whether the canvas kept the event rather than leaving it to the host.
    bool wheel(QPoint delta, Qt::KeyboardModifiers modifiers)
    {
        // Only the angle delta is filled in; the pixel delta stays null, as with a plain notched
        // wheel.
        QWheelEvent event(QPointF(10, 10), canvas->mapToGlobal(QPointF(10, 10)), QPoint(), delta, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &event);
        return event.isAccepted();
    }

    // Adds the shape without opening a change, so it leaves no undo step and tests can count steps
    // from zero. The returned copy carries the same id as the stored one.
    ScreenshotAnnotation stamp(Tool tool, QPointF start, QPointF end)
    {
        ScreenshotAnnotation annotation = tessarin::testing::annotationShape(tool, start, end);
        document.addAnnotation(annotation);
        return annotation;
    }
};

TEST_F(CanvasFixture, TheSelectionToolLeavesTheMouseToTheHost)
{
    EXPECT_EQ(document.activeTool(), Tool::selection);
    EXPECT_TRUE(canvas->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(canvas->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(canvas->testAttribute(Qt::WA_SetCursor));
    QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(host.presses, 1);
    EXPECT_TRUE(document.annotations().isEmpty());

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(canvas);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Graphic);
    EXPECT_EQ(accessible->text(QAccessible::Name), "截图标注画布");

    // Choosing a tool has to switch mouse handling, cursor and focus policy at once: the checks
    // follow without running the event loop.
    document.selectTool(Tool::text);
    EXPECT_FALSE(canvas->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(canvas->cursor().shape(), Qt::IBeamCursor);
    document.selectTool(Tool::move);
    EXPECT_EQ(canvas->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(canvas->focusPolicy(), Qt::StrongFocus);
}

TEST_F(CanvasFixture, DragsCreateEachKindAsOneUndoStep)
{
    // The eight tools that draw by dragging. Selection, move, text, number and emoji are left out
    // because a drag means something else for them, or nothing.
    const Tool tools[] = {Tool::rectangle, Tool::ellipse, Tool::line,   Tool::arrow,
                          Tool::pen,       Tool::highlight, Tool::mosaic, Tool::redact};
    for (Tool tool : tools) {
        // The stack size also stands for the number of annotations, since each pass adds one of
        // both.
        const qsizetype before = document.undoStack().size();
        document.selectTool(tool);
        drag({10, 10}, {60, 40});
        ASSERT_EQ(document.annotations().size(), before + 1) << int(tool);
        const ScreenshotAnnotation& made = document.annotations().last();
        EXPECT_EQ(made.tool, tool);
        EXPECT_EQ(made.start, QPointF(10, 10));
        EXPECT_EQ(made.end, QPointF(60, 40));
        EXPECT_EQ(made.width, 4);
        // From (10, 10) to (60, 40) the pen holds (10, 10), (35, 25) and (60, 40). The other kinds
        // keep just the point of the press and stretch through their end.
        EXPECT_EQ(made.points.size(), tool == Tool::pen ? 3 : 1) << int(tool);
        EXPECT_EQ(document.undoStack().size(), before + 1) << int(tool);
        EXPECT_FALSE(document.pendingSnapshot());
        EXPECT_EQ(document.selectedAnnotationID(), made.id);
    }
}

TEST_F(CanvasFixture, AClickWithoutADragLeavesNoShapeButAPenDot)
{
    document.selectTool(Tool::rectangle);
    // Half a picture pixel each way is too small for a shape. The change has to vanish with it, or
    // undo would get a step that does nothing.
    drag({10, 10}, {10.5, 10.5});
    EXPECT_TRUE(document.annotations().isEmpty());
    EXPECT_TRUE(document.undoStack().isEmpty());
    EXPECT_FALSE(document.pendingSnapshot());

    document.selectTool(Tool::pen);
    click({30, 30});
    ASSERT_EQ(document.annotations().size(), 1);
    EXPECT_EQ(document.annotations().first().points, QList<QPointF>{QPointF(30, 30)});
    EXPECT_EQ(document.undoStack().size(), 1);
}

// The move to 10.2 is too near the point at 10 and is dropped. The one to 10.5 is half a pixel
// from the last kept point, which is enough.
TEST_F(CanvasFixture, PenPointsCloserThanTheSpacingAreSkipped)
{
    document.selectTool(Tool::pen);
    QTest::mousePress(canvas, Qt::LeftButton, {}, view({10, 10}));
    move({10.2, 10});
    move({10.5, 10});
    move({20, 10});
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, view({20, 10}));
    EXPECT_EQ(document.annotations().first().points, (QList<QPointF>{{10, 10}, {10.5, 10}, {20, 10}}));
}

TEST_F(CanvasFixture, ShiftKeepsBoxesSquareAndSegmentsOnFortyFiveDegrees)
{
    document.selectTool(Tool::rectangle);
    // The drag spans 30 by 15. The longer side wins, so the end moves from (40, 25) to (40, 40).
    drag({10, 10}, {40, 25}, Qt::ShiftModifier);
    EXPECT_EQ(document.annotations().last().end, QPointF(40, 40));
    // Each axis keeps its own direction: 10 to the left and 10 down is already square and stays as
    // it is.
    drag({50, 50}, {40, 60}, Qt::ShiftModifier);
    EXPECT_EQ(document.annotations().last().end, QPointF(40, 60));

    document.selectTool(Tool::line);
    drag({10, 10}, {40, 25}, Qt::ShiftModifier);
    const QPointF end = document.annotations().last().end;
    // A drag of 30 by 15 points at about 27 degrees, which rounds to 45. The length of about 33.5
    // is kept, so the end lands near (33.7, 33.7) rather than under the pointer.
    EXPECT_NEAR(end.x() - 10, end.y() - 10, 1e-9);
    EXPECT_NEAR(QLineF(QPointF(10, 10), end).length(), std::hypot(30, 15), 1e-9);
    // About 4 degrees rounds to 0, so the line turns level.
    drag({10, 10}, {40, 12}, Qt::ShiftModifier);
    EXPECT_NEAR(document.annotations().last().end.y(), 10, 1e-9);
}

TEST_F(CanvasFixture, NumberStampsCountOnAsSquaresAroundTheClick)
{
    // The text is filled in afterwards through replaceAnnotation, which finds the stored stamp by
    // its id. The next click has to count on from this 7.
    ScreenshotAnnotation seven = stamp(Tool::number, {0, 0}, {10, 10});
    seven.text = "7";
    document.replaceAnnotation(seven);
    document.selectTool(Tool::number);
    document.applyStrokeWidth(1);
    click({100, 50});
    const ScreenshotAnnotation& made = document.annotations().last();
    EXPECT_EQ(made.text, "8");
    EXPECT_EQ(made.fontSize, 18);
    // The click is the centre: a side of 36 puts the corner at 100 - 18 = 82 and 50 - 18 = 32.
    EXPECT_EQ(made.bounds(), QRectF(82, 32, 36, 36));
    // Only the click was recorded. Adding and replacing the first stamp were not bracketed, and a
    // new stroke width restyles nothing while the number tool is active.
    EXPECT_EQ(document.undoStack().size(), 1);
    document.applyStrokeWidth(6);
    click({150, 50});
    EXPECT_EQ(document.annotations().last().text, "9");
    EXPECT_EQ(document.annotations().last().bounds().width(), 60);
}

TEST_F(CanvasFixture, EmojiArePlacedInTheirMeasuredSize)
{
    document.selectTool(Tool::emoji);
    document.setSelectedEmoji("🐱");
    click({20, 20});
    const ScreenshotAnnotation& made = document.annotations().last();
    EXPECT_EQ(made.text, "🐱");
    EXPECT_EQ(made.fontSize, 48);
    // The size of an emoji depends on the font in use, so the expected end comes from the canvas's
    // own measurement. Here the click is the top left corner, not the centre as for numbers.
    const QSizeF size = ScreenshotAnnotationCanvas::textSize("🐱", 48);
    EXPECT_EQ(made.end, QPointF(20 + size.width(), 20 + size.height()));
    EXPECT_GE(size.height(), 72);
    EXPECT_EQ(document.undoStack().size(), 1);
}

TEST_F(CanvasFixture, TheMoveToolSelectsAndDragsTheTopmostAnnotation)
{
    const ScreenshotAnnotation below = stamp(Tool::redact, {10, 10}, {60, 60});
    const ScreenshotAnnotation above = stamp(Tool::redact, {40, 40}, {90, 90});
    document.selectTool(Tool::move);
    // Six canvas points are three picture pixels here.
    click({92.5, 50});
    // The upper box ends at x = 90. A click 2.5 pixels beyond it still selects, while one 4 pixels
    // beyond hits nothing and clears the selection.
    EXPECT_EQ(document.selectedAnnotationID(), above.id);
    click({94, 50});
    EXPECT_TRUE(document.selectedAnnotationID().isNull());
    click({20, 20});
    EXPECT_EQ(document.selectedAnnotationID(), below.id);
    EXPECT_TRUE(document.undoStack().isEmpty());

    // The press at (50, 50) lies in both boxes. Although the lower one is selected at this moment,
    // the upper one is picked and moves by (10, -5), from (40, 40) to (50, 35).
    drag({50, 50}, {60, 45});
    EXPECT_EQ(document.annotations()[1].start, QPointF(50, 35));
    EXPECT_EQ(document.annotations()[1].end, QPointF(100, 85));
    EXPECT_EQ(document.annotations()[0], below);
    EXPECT_EQ(document.undoStack().size(), 1);
    document.undo();
    EXPECT_EQ(document.annotations()[1], above);
}

TEST_F(CanvasFixture, ArrowKeysNudgeTheSelectionOneStepEach)
{
    const ScreenshotAnnotation box = stamp(Tool::redact, {10, 10}, {60, 60});
    document.selectTool(Tool::move);
    click({20, 20});
    // Plain arrows move by 1 pixel and Shift makes it 10. From (10, 10): right to 11, down to 20,
    // up to 19, left to 1, which gives (1, 19).
    key(Qt::Key_Right);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Up);
    key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(document.annotations().first().start, QPointF(1, 19));
    EXPECT_EQ(document.undoStack().size(), 4);
    // Takes back just the last nudge, from 1 to 11. It also clears the selection, which the key
    // press below relies on.
    document.undo();
    EXPECT_EQ(document.annotations().first().start, QPointF(11, 19));
    EXPECT_TRUE(host.keys.isEmpty());

    // Consumed in the move tool even with nothing selected; passed on in other tools.
    key(Qt::Key_Left);
    EXPECT_TRUE(host.keys.isEmpty());
    document.selectTool(Tool::pen);
    key(Qt::Key_Left);
    EXPECT_EQ(host.keys, QList<int>{Qt::Key_Left});
}

TEST_F(CanvasFixture, DeleteRemovesTheSelection)
{
    // Stays underneath throughout. Each box added in the loop covers it exactly, so the click has
    // to pick the upper one and the deletion has to leave this one.
    stamp(Tool::redact, {10, 10}, {60, 60});
    document.selectTool(Tool::move);
    for (int deletion : {Qt::Key_Backspace, Qt::Key_Delete}) {
        const ScreenshotAnnotation box = stamp(Tool::redact, {10, 10}, {60, 60});
        click({20, 20});
        ASSERT_EQ(document.selectedAnnotationID(), box.id);
        key(deletion);
        EXPECT_EQ(document.annotations().size(), 1);
        EXPECT_TRUE(document.selectedAnnotationID().isNull());
    }
}

TEST_F(CanvasFixture, EscapeCancelsTheGestureElseReachesTheHost)
{
    const ScreenshotAnnotation box = stamp(Tool::redact, {10, 10}, {60, 60});
    document.selectTool(Tool::rectangle);
    QTest::mousePress(canvas, Qt::LeftButton, {}, view({100, 20}));
    move({150, 60});
    // Drops the half drawn rectangle while the button is still down. The release that follows must
    // not bring it back.
    key(Qt::Key_Escape);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, view({150, 60}));
    EXPECT_EQ(document.annotations(), QList<ScreenshotAnnotation>{box});
    EXPECT_TRUE(document.undoStack().isEmpty());

    document.selectTool(Tool::move);
    QTest::mousePress(canvas, Qt::LeftButton, {}, view({20, 20}));
    move({40, 40});
    // The box is already displaced when the key arrives, so it has to go back to where it was.
    // Escape alone ends the gesture; no release is sent.
    key(Qt::Key_Escape);
    EXPECT_EQ(document.annotations(), QList<ScreenshotAnnotation>{box});
    EXPECT_TRUE(host.keys.isEmpty());
    // With no gesture left to cancel, the same key now goes to the host.
    key(Qt::Key_Escape);
    EXPECT_EQ(host.keys, QList<int>{Qt::Key_Escape});
}

TEST_F(CanvasFixture, ControlZUndoesAndShiftRedoesOtherCombinationsPassOn)
{
    document.selectTool(Tool::rectangle);
    drag({10, 10}, {60, 40});
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(document.annotations().isEmpty());
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(document.annotations().size(), 1);
    key(Qt::Key_C, Qt::ControlModifier);
    // The list holds only this key, so both Z combinations were kept by the canvas.
    EXPECT_EQ(host.keys, QList<int>{Qt::Key_C});
}

TEST_F(CanvasFixture, AltWheelStepsTheStrokeWidthByOne)
{
    document.selectTool(Tool::pen);
    // Only the sign of the delta counts: 480 is four notches and -1 a fraction of one, yet each is
    // a single step. The width goes from 4 to 5, then to 4 and 3.
    wheel({0, 480}, Qt::AltModifier);
    EXPECT_EQ(document.strokeWidth(), 5);
    wheel({0, -1}, Qt::AltModifier);
    wheel({0, -120}, Qt::AltModifier);
    EXPECT_EQ(document.strokeWidth(), 3);
    // Turned horizontal by the windowing system, still one step.
    wheel({120, 0}, Qt::AltModifier);
    EXPECT_EQ(document.strokeWidth(), 4);
    // A zero delta changes nothing but is still kept from the host, since Alt is held.
    EXPECT_TRUE(wheel({0, 0}, Qt::AltModifier));
    EXPECT_EQ(document.strokeWidth(), 4);
    // Forty steps are more than the way from 4 to 32 or from 32 back to 1, so both loops run into
    // the limits.
    for (int step = 0; step < 40; ++step)
        wheel({0, 120}, Qt::AltModifier);
    EXPECT_EQ(document.strokeWidth(), 32);
    for (int step = 0; step < 40; ++step)
        wheel({0, -120}, Qt::AltModifier);
    EXPECT_EQ(document.strokeWidth(), 1);
    EXPECT_FALSE(wheel({0, 120}, {}));
    EXPECT_EQ(document.strokeWidth(), 1);
}

TEST_F(CanvasFixture, SwitchingToolsEndsADragAsAReleaseWould)
{
    document.selectTool(Tool::arrow);
    QTest::mousePress(canvas, Qt::LeftButton, {}, view({10, 10}));
    move({80, 40});
    // Commits the arrow as it stood after the last move, with its end at (80, 40). The release at
    // (90, 40) then belongs to no gesture.
    document.selectTool(Tool::rectangle);
    EXPECT_FALSE(document.pendingSnapshot());
    EXPECT_EQ(document.undoStack().size(), 1);
    // The late release changes nothing.
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, view({90, 40}));
    EXPECT_EQ(document.annotations().size(), 1);
    EXPECT_EQ(document.annotations().first().end, QPointF(80, 40));
}

TEST_F(CanvasFixture, ShowsTheRenderedCropStretchedWithTheSelectionOutlined)
{
    QImage white(200, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    // The crop of 100 x 50 fills a canvas of 400 x 200, so it is shown four times as large.
    ScreenshotAnnotationDocument picture(white, QRectF(50, 25, 100, 50));
    auto* shown = new ScreenshotAnnotationCanvas(&picture, &host);
    shown->setGeometry(0, 0, 400, 200);
    shown->show();
    picture.addAnnotation(tessarin::testing::annotationShape(Tool::redact, {100, 50}, {110, 60}));
    // addAnnotation has selected the box, and setActiveTool keeps it selected. selectTool would
    // clear the selection, and the outline with it.
    picture.setActiveTool(Tool::move);
    // Pixels are looked up below by canvas point, which takes a device pixel ratio of 1.
    const QImage grabbed = shown->grab().toImage();
    // Picture pixel (100, 50) is canvas point (200, 100) at a scale of 4.
    EXPECT_EQ(grabbed.pixelColor(220, 120), QColor(Qt::black));
    EXPECT_EQ(grabbed.pixelColor(190, 120), QColor(Qt::white));
    // The outline three points outside the box.
    int outline = 0;
    for (int x = 194; x < 200; ++x)
        outline += grabbed.pixelColor(x, 120) != QColor(Qt::white);
    EXPECT_GT(outline, 0);
    EXPECT_EQ(grabbed.pixelColor(192, 120), QColor(Qt::white));
    // Both directions include the corner of the crop: 200 / 4 + 50 = 100 and 100 / 4 + 25 = 50,
    // and back again (100 - 50) * 4 = 200.
    EXPECT_EQ(shown->imagePoint({200, 100}), QPointF(100, 50));
    EXPECT_EQ(shown->viewRect({100, 50, 10, 10}), QRectF(200, 100, 40, 40));
}

TEST_F(CanvasFixture, APictureLargerThanTheCanvasIsDrawnAtTheCanvasPixels)
{
    // A photograph of 2000 x 1000 pixels on a canvas of 200 x 100: ten picture pixels a point.
    QImage large(2000, 1000, QImage::Format_RGB32);
    large.fill(Qt::white);
    ScreenshotAnnotationDocument photograph(large, QRectF(0, 0, 2000, 1000));
    photograph.setActiveTool(Tool::rectangle);
    auto* shown = new ScreenshotAnnotationCanvas(&photograph, &host);
    shown->setGeometry(0, 0, 200, 100);
    shown->show();
    photograph.addAnnotation(tessarin::testing::annotationShape(Tool::redact, {1000, 500}, {1300, 800}));
    QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(20, 20));
    // Grabbing after each move makes the canvas paint in the middle of the drag. The image it
    // keeps must have the size of the canvas in device pixels, 200 x 100 at a ratio of 1, and not
    // that of the photograph.
    for (const QPoint point : {QPoint(40, 30), QPoint(60, 40)}) {
        QMouseEvent event(QEvent::MouseMove, QPointF(point), shown->mapToGlobal(QPointF(point)), Qt::NoButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(shown, &event);
        shown->grab();
        const double ratio = shown->devicePixelRatioF();
        EXPECT_EQ(shown->shownImage().size(), QSize(int(std::ceil(200 * ratio)), int(std::ceil(100 * ratio))));
    }
    QTest::mouseRelease(shown, Qt::LeftButton, {}, QPoint(60, 40));
    const QImage grabbed = shown->grab().toImage();
    // The redacted box from (1000, 500) to (1300, 800) covers canvas points (100, 50) to (130,
    // 80). The first place is its middle, the second 5 points to its left.
    EXPECT_EQ(grabbed.pixelColor(115, 65), QColor(Qt::black));
    EXPECT_EQ(grabbed.pixelColor(95, 65), QColor(Qt::white));
    // The box just dragged, from picture pixel (200, 200) to (600, 400).
    EXPECT_NE(grabbed.pixelColor(20, 30), QColor(Qt::white));
    // The middle of the dragged box stays white because a rectangle is drawn as an outline. Its
    // stroke of 4 picture pixels is 0.4 of a point here, so the check above asks only for
    // something other than white.
    EXPECT_EQ(grabbed.pixelColor(40, 30), QColor(Qt::white));
    // Drawing at canvas size is for the screen only; the rendered result keeps all picture pixels.
    EXPECT_EQ(photograph.render().size(), QSize(2000, 1000));
}

} // namespace
