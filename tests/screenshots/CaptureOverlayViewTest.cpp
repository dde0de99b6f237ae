/*
 * Drives the capture overlay with real mouse and key events on a shown window, then checks the
 * selection, the document made from it and the signals sent out. The display is 400 x 300 points
 * with an 800 x 600 picture, so a view point is two picture pixels: selections are in points, crop
 * rectangles in pixels. A finished drag or click creates the document, and from then on the crop
 * and the visible selection must follow each other, through undo as well. The geometry helpers
 * behind hit testing, rounding and the magnifier are checked directly at the end.
 */
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationCanvas.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotInlineTextView.h"
#include "Tessarin/Screenshots/Editor/CaptureOverlayGeometry.h"
#include "Tessarin/Screenshots/Editor/CaptureOverlayView.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotEditorToolbar.h"
#include "tests/screenshots/OverlayStage.h"

#include <QAbstractButton>
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessarin;
using namespace tessarin::testing;
using Tool = ScreenshotAnnotationTool;
namespace Geometry = CaptureOverlayGeometry;

namespace {

// Owns one overlay and the spies on its two signals. SetUp opens it with the pointer away from the
// offered window; a test that needs another start calls open() again, which replaces the view and
// both spies, so the counts begin at zero. The spies are declared after the view and are therefore
// destroyed before it.
struct OverlayFixture : ::testing::Test, EmojiListsStage {
    std::unique_ptr<CaptureOverlayView> view;
    std::unique_ptr<QSignalSpy> actions;
    std::unique_ptr<QSignalSpy> cancels;

    void SetUp() override { open(QPointF(390, 10)); }

    // The pointer starts at a global point; the view is shown as its own window so that mouse
    // events reach the child under them, as on screen.
    void open(QPointF globalPointer, QList<CaptureWindowCandidate> candidates = {overlayWindow()})
    {
        // The pointer is given in global points, with y upwards, while everything the tests do
        // afterwards is in view points, with y downwards. On this display global (390, 10) is view
        // (390, 290).
        view = std::make_unique<CaptureOverlayView>(overlaySnapshot(), candidates, globalPointer, emojiLists);
        actions = std::make_unique<QSignalSpy>(view.get(), &CaptureOverlayView::actionRequested);
        cancels = std::make_unique<QSignalSpy>(view.get(), &CaptureOverlayView::cancelRequested);
        view->show();
        // Mouse and key events go to the native window, and windowHandle() has one only once the
        // view has been shown, so no helper may be used before this point.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    QWindow* window() const { return view->windowHandle(); }
    void press(QPointF at) { QTest::mousePress(window(), Qt::LeftButton, {}, at.toPoint()); }
    void rightClick(QPointF at) { QTest::mouseClick(window(), Qt::RightButton, {}, at.toPoint()); }
    void moveTo(QPointF at) { pointerMove(window(), at); }
    void release(QPointF at) { QTest::mouseRelease(window(), Qt::LeftButton, {}, at.toPoint()); }
    void drag(QPointF from, QPointF to) { pointerDrag(window(), from, to); }
    void key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(window(), Qt::Key(key), modifiers);
    }
    ScreenshotEditorAction lastAction() const
    {
        // Argument 0 of the signal is the action and argument 1 the document. At least one action
        // must have been recorded, as last() needs a non-empty list.
        return actions->last().at(0).value<ScreenshotEditorAction>();
    }
    // A selection of view (20, 30, 100, 50), being edited.
    void select()
    {
        // At two pixels a point this gives the crop (40, 60, 200, 100), the starting value for the
        // crop numbers in the tests that call this.
        drag({20, 30}, {120, 80});
        ASSERT_TRUE(view->document());
    }
};

TEST_F(OverlayFixture, ADragBecomesADocumentOverThatRegion)
{
    EXPECT_FALSE(view->document());
    EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(view->accessibleName(), "截图选区，单击窗口或拖动选择范围");
    press({20, 30});
    moveTo({70, 60});
    // Between press and release there is a selection to draw but no document yet; the document is
    // made on release.
    EXPECT_TRUE(view->isDragging());
    EXPECT_EQ(view->selection(), QRectF(20, 30, 50, 30));
    EXPECT_FALSE(view->document());
    moveTo({120, 80});
    release({120, 80});

    ScreenshotAnnotationDocument* document = view->document();
    ASSERT_TRUE(document);
    EXPECT_EQ(view->selection(), QRectF(20, 30, 100, 50));
    EXPECT_EQ(document->cropRect(), QRectF(40, 60, 200, 100));
    // The document keeps the whole display picture and only its crop is narrowed, so the selection
    // can later be enlarged or moved without a new capture. render() gives the cropped part alone.
    EXPECT_EQ(document->sourceImage().size(), QSize(800, 600));
    EXPECT_EQ(document->render().size(), QSize(200, 100));
    EXPECT_EQ(view->canvas()->geometry(), QRect(20, 30, 100, 50));
    ASSERT_TRUE(view->toolbar());
    EXPECT_TRUE(view->toolbar()->isVisible());
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    // Making the selection is not itself an undoable change, so undo cannot lead back to a state
    // without one.
    EXPECT_TRUE(document->undoStack().isEmpty());

    // A drag the other way spans the same kind of rectangle.
    view->resetSelection();
    drag({300, 200}, {250, 150});
    ASSERT_TRUE(view->document());
    EXPECT_EQ(view->selection(), QRectF(250, 150, 50, 50));
}

TEST_F(OverlayFixture, AClickPicksTheWindowUnderThePointerOrTheWholeDisplay)
{
    struct Case {
        const char* name;
        QPointF at;
        QPointF releasedAt;
        QRectF selection;
        QRectF crop;
    };
    const Case cases[] = {
        {"on the window", {100, 100}, {100, 100}, {50, 50, 200, 150}, {100, 100, 400, 300}},
        {"two points of wobble is still a click", {100, 100}, {102, 100}, {50, 50, 200, 150}, {100, 100, 400, 300}},
        {"away from any window", {350, 250}, {350, 250}, {0, 0, 400, 300}, {0, 0, 800, 600}},
    };
    // A fresh view for each case, because a finished pick leaves a document behind and later
    // presses would edit that instead of picking.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(QPointF(390, 10));
        moveTo(c.at);
        press(c.at);
        release(c.releasedAt);
        ASSERT_TRUE(view->document());
        EXPECT_EQ(view->selection(), c.selection);
        EXPECT_EQ(view->document()->cropRect(), c.crop);
    }
}

TEST_F(OverlayFixture, TheWindowUnderThePointerIsHighlightedFromTheStart)
{
    // Global y = 150 is also view y = 150 on a display 300 points high, so the hover must be known
    // before the pointer has moved at all.
    open(QPointF(100, 150)); // global: inside the window
    EXPECT_EQ(view->hover(), QRectF(50, 50, 200, 150));
    EXPECT_EQ(view->pointer(), QPointF(100, 150));
    moveTo({350, 250});
    EXPECT_FALSE(view->hover());
    moveTo({60, 60});
    EXPECT_EQ(view->hover(), QRectF(50, 50, 200, 150));

    // A window reaching past the display is offered with its part on it; the first in list
    // order wins where two overlap.
    const CaptureWindowCandidate wide{12, QRectF(-100, 200, 300, 200), 1, QStringLiteral("宽")};
    open(QPointF(10, 250), {wide, overlayWindow()});
    EXPECT_EQ(view->hover(), QRectF(0, 0, 200, 100));
    // View (100, 60) lies in both windows; the hover stays on the wide one because it comes first
    // in the list.
    moveTo({100, 60});
    EXPECT_EQ(view->hover(), QRectF(0, 0, 200, 100));
}

TEST_F(OverlayFixture, ARegionThinnerThanTwoPointsIsNoSelection)
{
    // Four points wide but only one high: one short side is enough to refuse the region. The drag
    // is also too long to count as a click, so no window or display is picked in its place.
    drag({10, 10}, {14, 11});
    EXPECT_FALSE(view->selection());
    EXPECT_FALSE(view->document());
    EXPECT_TRUE(actions->isEmpty());
}

TEST_F(OverlayFixture, EscapeAndARightClickWithoutSelectionCancel)
{
    key(Qt::Key_Escape);
    EXPECT_EQ(cancels->count(), 1);
    rightClick({50, 50});
    EXPECT_EQ(cancels->count(), 2);

    select();
    // With a selection a right click goes back to picking; Escape still cancels.
    rightClick({50, 50});
    EXPECT_EQ(cancels->count(), 2);
    EXPECT_FALSE(view->document());
    EXPECT_FALSE(view->selection());
    select();
    key(Qt::Key_Escape);
    EXPECT_EQ(cancels->count(), 3);
}

TEST_F(OverlayFixture, HandlesResizeTheSelectionAsOneUndoStep)
{
    select();
    ScreenshotAnnotationDocument* document = view->document();
    // The right edge, dragged outwards past the display.
    press({121, 55});
    moveTo({300, 55});
    EXPECT_FALSE(view->toolbar()->isVisible());
    moveTo({450, 55});
    release({450, 55});
    // The edge stops at the display's border, x = 400, so the width is 400 - 20 = 380 points or
    // 760 pixels. The two moves in between are folded into one undo step.
    EXPECT_EQ(view->selection(), QRectF(20, 30, 380, 50));
    EXPECT_EQ(document->cropRect(), QRectF(40, 60, 760, 100));
    EXPECT_TRUE(view->toolbar()->isVisible());
    EXPECT_EQ(document->undoStack().size(), 1);

    // The left edge past the right one stops two points short of it.
    press({20, 55});
    moveTo({500, 55});
    release({500, 55});
    EXPECT_EQ(view->selection(), QRectF(398, 30, 2, 50));

    // Undo moves the frame back.
    document->undo();
    EXPECT_EQ(view->selection(), QRectF(20, 30, 380, 50));
    document->undo();
    EXPECT_EQ(view->selection(), QRectF(20, 30, 100, 50));
    EXPECT_EQ(view->canvas()->geometry(), QRect(20, 30, 100, 50));

    // The top-left corner moves both edges.
    press({20, 30});
    moveTo({10, 10});
    release({10, 10});
    EXPECT_EQ(view->selection(), QRectF(10, 10, 110, 70));
}

TEST_F(OverlayFixture, TheSelectionToolMovesTheSelectionWithinTheDisplay)
{
    select();
    drag({70, 55}, {80, 60});
    EXPECT_EQ(view->selection(), QRectF(30, 35, 100, 50));
    EXPECT_EQ(view->document()->cropRect(), QRectF(60, 70, 200, 100));
    // The pointer travels 430 by 445 points, but the selection keeps its size and stops where it
    // touches the border: x = 400 - 100 and y = 300 - 50.
    drag({70, 55}, {500, 500});
    EXPECT_EQ(view->selection(), QRectF(300, 250, 100, 50));

    // A press outside starts a new selection there; the old one and its annotations go.
    QPointer<ScreenshotAnnotationDocument> old = view->document();
    drag({10, 10}, {60, 40});
    ASSERT_TRUE(view->document());
    EXPECT_NE(view->document(), old.data());
    EXPECT_EQ(view->selection(), QRectF(10, 10, 50, 30));
}

TEST_F(OverlayFixture, ADrawingToolDrawsInsideAndResizesOnlyAtTheEdges)
{
    select();
    ScreenshotAnnotationDocument* document = view->document();
    document->selectTool(Tool::rectangle);
    // Away from the selection and its edges: nothing.
    drag({300, 250}, {350, 280});
    EXPECT_EQ(view->selection(), QRectF(20, 30, 100, 50));
    EXPECT_TRUE(document->annotations().isEmpty());
    // Inside: the canvas draws.
    drag({40, 45}, {80, 70});
    EXPECT_EQ(document->annotations().size(), 1);
    EXPECT_EQ(view->selection(), QRectF(20, 30, 100, 50));
    // On the canvas but within reach of the bottom edge: the selection grows.
    drag({60, 76}, {60, 120});
    EXPECT_EQ(view->selection(), QRectF(20, 30, 100, 90));
    EXPECT_EQ(document->annotations().size(), 1);
    EXPECT_EQ(document->cropRect(), QRectF(40, 60, 200, 180));
}

TEST_F(OverlayFixture, EditorKeysReachTheSession)
{
    key(Qt::Key_Return);
    EXPECT_TRUE(actions->isEmpty()); // nothing selected yet
    select();
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        ScreenshotEditorAction action;
    };
    // Undo and redo are reported even though the document has no changes yet. The view only passes
    // the request on with its document; what comes of it is for the receiver.
    const Case cases[] = {
        {Qt::Key_Z, Qt::ControlModifier, ScreenshotEditorAction::undo},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, ScreenshotEditorAction::redo},
        {Qt::Key_C, Qt::ControlModifier, ScreenshotEditorAction::copy},
        {Qt::Key_S, Qt::ControlModifier, ScreenshotEditorAction::save},
        {Qt::Key_Return, {}, ScreenshotEditorAction::done},
        {Qt::Key_Enter, Qt::KeypadModifier, ScreenshotEditorAction::done},
    };
    for (const Case& c : cases) {
        const qsizetype before = actions->count();
        key(c.key, c.modifiers);
        // Exactly one more signal per key: none would mean the key was swallowed, two that it was
        // handled twice. The ASSERT also guards lastAction() against an empty list.
        ASSERT_EQ(actions->count(), before + 1) << c.key;
        EXPECT_EQ(lastAction(), c.action) << c.key;
        EXPECT_EQ(actions->last().at(1).value<ScreenshotAnnotationDocument*>(), view->document());
    }
}

TEST_F(OverlayFixture, LettersPickToolsAndBracketsChangeTheWidth)
{
    select();
    ScreenshotAnnotationDocument* document = view->document();
    key(Qt::Key_R);
    EXPECT_EQ(document->activeTool(), Tool::rectangle);
    // Shift does not stop a letter from picking its tool, but Alt and Meta do, as the two presses
    // of E show: the move tool stays active. Plain C picks the selection tool, while C with
    // Control copies.
    key(Qt::Key_V, Qt::ShiftModifier);
    EXPECT_EQ(document->activeTool(), Tool::move);
    key(Qt::Key_E, Qt::AltModifier);
    key(Qt::Key_E, Qt::MetaModifier);
    EXPECT_EQ(document->activeTool(), Tool::move);
    const double width = document->strokeWidth();
    key(Qt::Key_BracketRight);
    EXPECT_EQ(document->strokeWidth(), width + 1);
    key(Qt::Key_BracketLeft);
    key(Qt::Key_BracketLeft);
    EXPECT_EQ(document->strokeWidth(), width - 1);
    key(Qt::Key_C);
    EXPECT_EQ(document->activeTool(), Tool::selection);
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(OverlayFixture, ArrowsNudgeTheCropByPixelsUpToTheBorder)
{
    select();
    ScreenshotAnnotationDocument* document = view->document();
    // One arrow press is one picture pixel, which is half a view point here, so the selection goes
    // from x = 20 to 20.5. With Shift the step is ten pixels.
    key(Qt::Key_Right);
    EXPECT_EQ(document->cropRect(), QRectF(41, 60, 200, 100));
    EXPECT_EQ(view->selection(), QRectF(20.5, 30, 100, 50));
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(document->cropRect(), QRectF(41, 50, 200, 100));
    // From y = 50 five presses reach the border and the other five do nothing. The undo steps are
    // one to the right, one up and these five, seven in all.
    for (int i = 0; i < 10; ++i)
        key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(document->cropRect(), QRectF(41, 0, 200, 100));
    EXPECT_EQ(document->undoStack().size(), 7); // presses at the border change nothing

    // The move tool nudges the selected annotation instead.
    document->beginChange();
    ScreenshotAnnotation box = document->makeAnnotation(Tool::rectangle, {60, 20});
    box.end = {100, 60};
    document->addAnnotation(box);
    document->commitChange();
    document->selectTool(Tool::move);
    document->selectAnnotation(box.id);
    key(Qt::Key_Down, Qt::ShiftModifier);
    // Read back from the document, because the local box keeps the position it had when it was
    // added.
    ASSERT_TRUE(document->selectedAnnotation());
    EXPECT_EQ(document->selectedAnnotation()->start, QPointF(60, 30));
    EXPECT_EQ(document->cropRect(), QRectF(41, 0, 200, 100));
}

TEST_F(OverlayFixture, ShortcutsWhileTypingATextBelongToTheTextBox)
{
    select();
    ScreenshotAnnotationDocument* document = view->document();
    document->selectTool(Tool::text);
    press({50, 50});
    release({50, 50});
    // The click has to have opened the text box first; otherwise the keys below would reach the
    // view and act as shortcuts.
    ASSERT_TRUE(document->isEditingText());
    key(Qt::Key_S, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_R);
    EXPECT_TRUE(actions->isEmpty());
    EXPECT_EQ(document->activeTool(), Tool::text);
}

TEST_F(OverlayFixture, TheToolbarSitsBelowTheSelectionOrAboveItAtTheBottom)
{
    select();
    // 400 points wide: the toolbar is 384 wide, 8 from each side.
    EXPECT_EQ(view->toolbar()->geometry(), QRect(8, 90, 384, ScreenshotEditorToolbar::hostHeight));
    view->resetSelection();
    // Below, the toolbar would start at 280 + 10 and end at 414, past the display's 300 points, so
    // it goes above with the same gap of 10: its top is 230 - 124 - 10 = 96.
    drag({100, 230}, {200, 280});
    EXPECT_EQ(view->toolbar()->geometry(), QRect(8, 230 - 124 - 10, 384, 124));
    view->resetSelection();
    press({350, 250});
    release({350, 250});
    EXPECT_EQ(view->selection(), QRectF(0, 0, 400, 300));
    // With the whole display selected there is room neither below nor above, so the toolbar lies
    // inside the selection, 8 points from the top.
    EXPECT_EQ(view->toolbar()->geometry().top(), 8);
}

TEST_F(OverlayFixture, ToolbarActionsAreReportedWithTheDocument)
{
    select();
    QAbstractButton* done = view->toolbar()->actionButton(ScreenshotEditorAction::done);
    ASSERT_TRUE(done);
    done->click();
    ASSERT_EQ(actions->count(), 1);
    EXPECT_EQ(lastAction(), ScreenshotEditorAction::done);
    EXPECT_EQ(actions->last().at(1).value<ScreenshotAnnotationDocument*>(), view->document());
}

TEST_F(OverlayFixture, AStatusStaysUntilTheSelectionIsReset)
{
    select();
    view->setStatus(QStringLiteral("无法复制截图，请重试。"));
    drag({70, 55}, {80, 60});
    EXPECT_EQ(view->status(), "无法复制截图，请重试。");
    view->resetSelection();
    EXPECT_FALSE(view->status());
}

TEST_F(OverlayFixture, TheDisplayIsDimmedOutsideTheHighlight)
{
    // The view point is used directly as a pixel index, so the sample positions rely on a grab
    // with one pixel per point.
    const auto shade = [&](QPoint at) {
        const QImage shot = view->grab().toImage();
        return shot.pixelColor(at);
    };
    // Nothing highlighted: all of it dimmed.
    open(QPointF(390, 290));
    EXPECT_LT(shade({100, 200}).blue(), 150);
    select();
    EXPECT_EQ(shade({60, 50}), QColor(40, 90, 200)); // inside, under the canvas
    EXPECT_LT(shade({300, 260}).red(), 160);         // outside, below the toolbar
}

// A display is millions of pixels: a move repaints where the dimming, the frames and the
// magnifier were or are now, and what the window shows stays what a whole paint shows.
TEST_F(OverlayFixture, AMoveRepaintsOnlyWhatItChanges)
{
    // Collects the regions of the paint events sent to the view itself; those of the canvas and
    // the toolbar are not seen. Returning false lets each event go on, so the view still paints.
    struct PaintedRegions : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } regions;
    // The screen holds what the partial repaints have built up, while grab() paints everything
    // anew. A region that a move forgot to update shows up as a difference. Both are converted to
    // one format so that the comparison is about the pixels.
    const auto shownMatchesAWholePaint = [&] {
        QCoreApplication::processEvents();
        const QImage shown = view->screen()->grabWindow(view->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return shown == whole;
    };
    struct Step {
        const char* name;
        std::function<void()> act;
        QPoint repainted; // a point the change must repaint
        std::optional<QPoint> untouched; // and one it must not
    };
    const QPoint farCorner(395, 5);
    open(QPointF(100, 150)); // over the window
    view->installEventFilter(&regions);
    // The steps build on each other, each starting from the state the one before left. In the
    // first, (200, 200) lies under the magnifier both before and after the move: its box goes from
    // (124, 174) to (134, 129), 150 x 122 in size.
    const Step steps[] = {
        {"the pointer moves within the window", [&] { moveTo({110, 105}); }, QPoint(200, 200), farCorner},
        {"the pointer leaves the window: its part is dimmed", [&] { moveTo({300, 40}); }, QPoint(150, 120), farCorner},
        {"a drag grows the selection", [&] {
             press({20, 30});
             moveTo({120, 80});
             moveTo({160, 90});
         }, QPoint(140, 60), farCorner},
        // The toolbar and the canvas come, and the view is repainted where they first were.
        {"the selection is taken", [&] { release({160, 90}); }, QPoint(20, 60), std::nullopt},
        {"the selection tool moves it", [&] { drag({70, 55}, {90, 75}); }, QPoint(170, 100), farCorner},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Paints still pending from the step before are delivered first, so that they are not
        // counted for this one.
        QCoreApplication::processEvents();
        regions.painted = {};
        step.act();
        QCoreApplication::processEvents();
        EXPECT_TRUE(regions.painted.contains(step.repainted));
        if (step.untouched) {
            EXPECT_FALSE(regions.painted.contains(*step.untouched));
        }
        // This comes after the region checks because its grab() paints the whole view, which the
        // event filter records as well. Clearing the region at the start of the next step removes
        // that again.
        EXPECT_TRUE(shownMatchesAWholePaint());
    }
    EXPECT_EQ(view->selection(), QRectF(40, 50, 140, 60));
}

TEST(CaptureOverlayGeometry, PixelRectanglesCoverEveryTouchedPixel)
{
    const QSizeF frame(400, 300);
    EXPECT_EQ(Geometry::pixelRect({0, 0, 100, 50}, frame, QSize(800, 600)), QRectF(0, 0, 200, 100));
    // At one pixel a point, x from 10.3 to 15.3 and y from 10.7 to 15.7 both widen to 10 to 16,
    // hence six pixels each way.
    EXPECT_EQ(Geometry::pixelRect({10.3, 10.7, 5, 5}, frame, QSize(400, 300)), QRectF(10, 10, 6, 6));
    // The way back from pixels to points: x from -5 to 95.5 is clipped at 0 and widened to 96
    // pixels, which is 48 points.
    EXPECT_EQ(Geometry::selectionFromCrop({-5, 10, 100.5, 20}, frame, QSize(800, 600)), QRectF(0, 5, 48, 10));
}

TEST(CaptureOverlayGeometry, EdgesWithinSevenPoints)
{
    const QRectF r(100, 100, 100, 50);
    EXPECT_EQ(Geometry::hitEdges({150, 125}, r), 0);
    // Eight points left of the edge at x = 100 is out of reach, seven is still a hit, and reach
    // extends outside the rectangle as well as inside.
    EXPECT_EQ(Geometry::hitEdges({92, 125}, r), 0);
    EXPECT_EQ(Geometry::hitEdges({93, 125}, r), Geometry::left);
    EXPECT_EQ(Geometry::hitEdges({205, 155}, r), Geometry::right | Geometry::bottom);
    // In a rectangle this small (104, 104) is 4 points from the left and top edges and 6 from the
    // right and bottom ones. All four flags are returned, so a caller has to settle opposite edges
    // itself.
    EXPECT_EQ(Geometry::hitEdges({104, 104}, QRectF(100, 100, 10, 10)),
              Geometry::left | Geometry::right | Geometry::top | Geometry::bottom);
}

TEST(CaptureOverlayGeometry, TheMagnifierStaysOnTheDisplay)
{
    const QSizeF bounds(400, 300);
    // The box normally sits 24 points right of and below the pointer. Near the bottom right corner
    // it changes sides: it then ends at x = 386 and y = 284, before the pointer at (399, 299).
    EXPECT_EQ(Geometry::magnifierBox({100, 100}, bounds), QRectF(124, 124, 150, 122));
    EXPECT_EQ(Geometry::magnifierBox({399, 299}, bounds), QRectF(236, 162, 150, 122));
    EXPECT_EQ(Geometry::magnifiedPixels({100, 100}, QSize(800, 600)), QRect(91, 91, 18, 18));
    // The square starts 9 pixels before the pointer's. Near the origin the start is held at 0 and
    // the size stays 18; at the far corner the square is cut instead, from 790 to 800, leaving 10
    // pixels.
    EXPECT_EQ(Geometry::magnifiedPixels({3, 5}, QSize(800, 600)), QRect(0, 0, 18, 18));
    EXPECT_EQ(Geometry::magnifiedPixels({799, 599}, QSize(800, 600)), QRect(790, 590, 10, 10));
}

} // namespace
