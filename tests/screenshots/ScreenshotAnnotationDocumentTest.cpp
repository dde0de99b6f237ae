/*
 * Checks the annotation document without any canvas: its style, its history, its text editing
 * hooks and the geometry of single annotations. beginChange opens a change by keeping a snapshot,
 * and commitChange turns that into one undo step if something differs, which also empties redo.
 * Undo and redo swap whole states, annotations and crop together, and leave nothing selected.
 * Tests with a table build a fresh document for each row, so that no history carries over between
 * rows.
 */
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "tests/screenshots/AnnotationShape.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

using namespace tessarin;
using Tool = ScreenshotAnnotationTool;

namespace {

// The pixels are left unset, which is enough because the tests here look at no picture content.
QImage blankPicture() { return QImage(200, 100, QImage::Format_ARGB32_Premultiplied); }

// Kept apart from the test fixture so that table rows can create one each. The crop starts as the
// whole picture.
struct AnnotatedPicture {
    ScreenshotAnnotationDocument document{blankPicture(), QRectF(0, 0, 200, 100)};

    // One recorded undo step that adds a rectangle.
    ScreenshotAnnotation addRectangle(QPointF from = {10, 10}, QPointF to = {50, 40}, Tool tool = Tool::rectangle)
    {
        // If a change is already open, this joins it, and the commitChange below then closes the
        // whole of it. Some tests use that to put more into the same step.
        document.beginChange();
        // A new annotation starts and ends at the same point, so the end has to be set before it
        // is added.
        ScreenshotAnnotation rectangle = document.makeAnnotation(tool, from);
        rectangle.end = to;
        document.addAnnotation(rectangle);
        document.commitChange();
        return rectangle;
    }
};

struct DocumentFixture : ::testing::Test, AnnotatedPicture {};

TEST(ScreenshotAnnotationTool, RawValuesRoundTripInToolbarOrder)
{
    const QList<Tool> tools = ScreenshotAnnotationTools::allCases();
    ASSERT_EQ(tools.size(), 13);
    EXPECT_EQ(tools.first(), Tool::selection);
    EXPECT_EQ(tools.last(), Tool::emoji);
    for (Tool tool : tools)
        EXPECT_EQ(ScreenshotAnnotationTools::fromRawValue(ScreenshotAnnotationTools::rawValue(tool)), tool);
    EXPECT_EQ(ScreenshotAnnotationTools::rawValue(Tool::highlight), "highlight");
    // Names must match exactly, capitals included: "arrow" differs from "Arrow". No match gives no
    // value rather than a default tool.
    EXPECT_EQ(ScreenshotAnnotationTools::fromRawValue("Arrow"), std::nullopt);
    EXPECT_EQ(ScreenshotAnnotationTools::fromRawValue(""), std::nullopt);
}

TEST_F(DocumentFixture, ANewDocumentStartsEmptyWithTheDefaultStyle)
{
    EXPECT_EQ(document.activeTool(), Tool::selection);
    EXPECT_EQ(document.strokeWidth(), 4);
    EXPECT_EQ(document.selectedEmoji(), "🙂");
    EXPECT_EQ(document.revision(), 0);
    // The default colour is held only to a range, a strong red with little green, so small changes
    // of shade pass.
    EXPECT_GT(document.color().red(), 200);
    EXPECT_LT(document.color().green(), 100);
    EXPECT_TRUE(document.annotations().isEmpty());
    EXPECT_TRUE(document.selectedAnnotationID().isNull());
    EXPECT_TRUE(document.undoStack().isEmpty());
    EXPECT_TRUE(document.redoStack().isEmpty());
    EXPECT_FALSE(document.pendingSnapshot());
    EXPECT_FALSE(document.isEditingText());
}

TEST_F(DocumentFixture, NewAnnotationsTakeTheDocumentStyle)
{
    document.setStrokeWidth(2);
    document.setColor(Qt::blue);
    const ScreenshotAnnotation small = document.makeAnnotation(Tool::arrow, {5, 6});
    EXPECT_EQ(small.start, QPointF(5, 6));
    EXPECT_EQ(small.end, QPointF(5, 6));
    EXPECT_EQ(small.points, QList<QPointF>{QPointF(5, 6)});
    EXPECT_EQ(small.color, QColor(Qt::blue));
    EXPECT_EQ(small.width, 2);
    // The font size follows the stroke width: 20 at a width of 2 and 48 at 8.
    EXPECT_EQ(small.fontSize, 20);
    EXPECT_TRUE(small.text.isEmpty());
    // A width of 0.5 reaches the annotation as 1.
    document.setStrokeWidth(0.5);
    EXPECT_EQ(document.makeAnnotation(Tool::pen, {}).width, 1);
    document.setStrokeWidth(8);
    EXPECT_EQ(document.makeAnnotation(Tool::text, {}).fontSize, 48);
    // Each call gives a new id, even for the same tool and place. Replacing, selecting and
    // deleting all find an annotation by it.
    EXPECT_NE(document.makeAnnotation(Tool::text, {}).id, document.makeAnnotation(Tool::text, {}).id);
}

TEST_F(DocumentFixture, UndoAndRedoSequences)
{
    using Steps = std::function<void(AnnotatedPicture&)>;
    // The three numbers are the annotations left and the sizes of both stacks after the steps have
    // run.
    struct Case {
        const char* name;
        Steps steps;
        qsizetype annotations, undo, redo;
    };
    const Case cases[] = {
        {"one change", [](AnnotatedPicture& f) { f.addRectangle(); }, 1, 1, 0},
        {"undo", [](AnnotatedPicture& f) { f.addRectangle(); f.document.undo(); }, 0, 0, 1},
        {"undo then redo", [](AnnotatedPicture& f) { f.addRectangle(); f.document.undo(); f.document.redo(); }, 1, 1, 0},
        {"a new change empties redo",
         [](AnnotatedPicture& f) { f.addRectangle(); f.addRectangle(); f.document.undo(); f.addRectangle(); }, 2, 2, 0},
        {"undo on an empty history", [](AnnotatedPicture& f) { f.document.undo(); }, 0, 0, 0},
        {"redo on an empty history", [](AnnotatedPicture& f) { f.addRectangle(); f.document.redo(); }, 1, 1, 0},
        {"an empty change keeps redo",
         [](AnnotatedPicture& f) {
             // After the undo, redo holds one step. An empty change must neither add a step nor
             // empty redo, or a mere click could cost the user the way forward.
             f.addRectangle();
             f.document.undo();
             f.document.beginChange();
             f.document.commitChange();
         },
         0, 0, 1},
        {"a second begin joins the open change",
         [](AnnotatedPicture& f) {
             // The pen is added under this begin, the rectangle under the one inside addRectangle.
             // The commit there closes both as a single step, hence two annotations and one step.
             f.document.beginChange();
             f.document.addAnnotation(f.document.makeAnnotation(Tool::pen, {3, 3}));
             f.addRectangle();
         },
         2, 1, 0},
        {"undo while pending reverts the change only",
         [](AnnotatedPicture& f) {
             // The pen goes with the open change, while the rectangle and its step stay. Redo
             // remains empty, so a reverted change cannot be brought back.
             f.addRectangle();
             f.document.beginChange();
             f.document.addAnnotation(f.document.makeAnnotation(Tool::pen, {3, 3}));
             f.document.undo();
         },
         1, 1, 0},
        {"redo while pending does nothing",
         [](AnnotatedPicture& f) {
             // One step waits in redo, but a redo now would swap the state underneath the open
             // change. It is ignored and the step stays where it is.
             f.addRectangle();
             f.document.undo();
             f.document.beginChange();
             f.document.redo();
         },
         0, 0, 1},
        {"unbracketed changes are not undoable",
         [](AnnotatedPicture& f) { f.document.addAnnotation(f.document.makeAnnotation(Tool::pen, {3, 3})); }, 1, 0, 0},
        {"a crop change is a step",
         [](AnnotatedPicture& f) {
             // The crop is part of the snapshot, so a change to it is recorded even with no
             // annotation touched.
             f.document.beginChange();
             f.document.setCropRect(QRectF(5, 5, 50, 50));
             f.document.commitChange();
         },
         0, 1, 0},
    };
    for (const Case& c : cases) {
        AnnotatedPicture fixture;
        c.steps(fixture);
        EXPECT_EQ(fixture.document.annotations().size(), c.annotations) << c.name;
        EXPECT_EQ(fixture.document.undoStack().size(), c.undo) << c.name;
        EXPECT_EQ(fixture.document.redoStack().size(), c.redo) << c.name;
    }
}

TEST_F(DocumentFixture, UndoAndRedoRestoreTheSameStateWithNothingSelected)
{
    addRectangle();
    document.beginChange();
    document.setCropRect(QRectF(20, 20, 100, 50));
    // Joins the open change and commits it, so the crop and this rectangle form one step. The
    // commitChange that follows finds nothing open and adds no step.
    addRectangle({60, 60}, {90, 90});
    document.commitChange();
    const QList<ScreenshotAnnotation> after = document.annotations();
    ASSERT_FALSE(document.selectedAnnotationID().isNull());

    // A single undo takes back the second rectangle and the crop together; the first rectangle has
    // a step of its own.
    document.undo();
    EXPECT_EQ(document.annotations().size(), 1);
    EXPECT_EQ(document.cropRect(), QRectF(0, 0, 200, 100));
    EXPECT_TRUE(document.selectedAnnotationID().isNull());
    document.redo();
    EXPECT_EQ(document.annotations(), after);
    EXPECT_EQ(document.cropRect(), QRectF(20, 20, 100, 50));
    EXPECT_TRUE(document.selectedAnnotationID().isNull());
}

TEST_F(DocumentFixture, TheHistoryKeepsTheNewestHundredSteps)
{
    struct Case {
        int changes;
        qsizetype kept;
        qsizetype leftAfterUndoingAll;
    };
    // With 130 changes the oldest 30 steps drop out. Undoing can then go back only 100 steps,
    // which leaves 130 - 100 = 30 rectangles.
    const Case cases[] = {{1, 1, 0}, {99, 99, 0}, {100, 100, 0}, {101, 100, 1}, {130, 100, 30}};
    for (const Case& c : cases) {
        AnnotatedPicture fixture;
        for (int change = 0; change < c.changes; ++change)
            fixture.addRectangle({double(change), 0}, {double(change) + 10, 10});
        EXPECT_EQ(fixture.document.undoStack().size(), c.kept) << c.changes;
        // Calls undo once per change, more often than there are steps beyond the limit. The
        // surplus calls find an empty stack and do nothing.
        for (int step = 0; step < c.changes; ++step)
            fixture.document.undo();
        // The oldest states beyond the limit cannot be restored.
        EXPECT_EQ(fixture.document.annotations().size(), c.leftAfterUndoingAll) << c.changes;
        EXPECT_EQ(fixture.document.redoStack().size(), c.kept) << c.changes;
        EXPECT_TRUE(fixture.document.undoStack().isEmpty()) << c.changes;
    }
}

TEST_F(DocumentFixture, TheRevisionMovesOnlyWhenThePictureMayHaveChanged)
{
    QSignalSpy revisions(&document, &ScreenshotAnnotationDocument::revisionChanged);
    // An empty change draws nothing new, so the revision stays at 0.
    document.beginChange();
    document.commitChange();
    EXPECT_EQ(document.revision(), 0);
    // The tool, colour, width and emoji apply to later annotations here. With nothing selected the
    // picture stays the same.
    document.setActiveTool(Tool::pen);
    document.setColor(Qt::green);
    document.applyStrokeWidth(9);
    document.setSelectedEmoji("🐱");
    EXPECT_EQ(document.revision(), 0);
    EXPECT_EQ(revisions.count(), 0);

    // An equal crop rectangle still counts.
    document.setCropRect(document.cropRect());
    EXPECT_EQ(document.revision(), 1);
    // A selection counts because its outline is drawn, and the call is not compared with the
    // current state: even choosing nothing while nothing is selected moves the revision.
    document.selectAnnotation({});
    EXPECT_EQ(document.revision(), 2);
    // This annotation was made but not added, so its id is not found and replacing it leaves
    // everything alone.
    ScreenshotAnnotation missing = document.makeAnnotation(Tool::line, {1, 1});
    document.replaceAnnotation(missing);
    EXPECT_EQ(document.revision(), 2);
    // With no recorded step and no open change, undo has nothing to restore and must not move the
    // revision.
    document.undo();
    EXPECT_EQ(document.revision(), 2);
    EXPECT_EQ(revisions.count(), 2);
}

TEST_F(DocumentFixture, SettersNotifyOnlyRealChanges)
{
    QSignalSpy tools(&document, &ScreenshotAnnotationDocument::activeToolChanged);
    QSignalSpy colours(&document, &ScreenshotAnnotationDocument::colorChanged);
    QSignalSpy emoji(&document, &ScreenshotAnnotationDocument::selectedEmojiChanged);
    QSignalSpy history(&document, &ScreenshotAnnotationDocument::historyChanged);
    // Selection is already active, so this is silent, as is the second switch to the pen. Only the
    // first switch to the pen signals.
    document.setActiveTool(Tool::selection);
    document.setActiveTool(Tool::pen);
    document.setActiveTool(Tool::pen);
    document.setColor(document.color());
    // This is the emoji a new document starts with, so only the next line signals.
    document.setSelectedEmoji("🙂");
    document.setSelectedEmoji("🐶");
    EXPECT_EQ(tools.count(), 1);
    EXPECT_EQ(colours.count(), 0);
    EXPECT_EQ(emoji.count(), 1);
    document.beginChange();
    document.commitChange();
    // Opening and closing each signal once, even though the change was empty and no step was
    // recorded.
    EXPECT_EQ(history.count(), 2);
}

TEST_F(DocumentFixture, StrokeWidthsAreClamped)
{
    // Widths are held between 1 and 32, and fractions such as 4.5 are kept. A value that is not a
    // number compares false with both limits, so its result of 32 is pinned here as well.
    const std::pair<double, double> cases[] = {{0, 1},   {-3, 1},  {1, 1}, {4.5, 4.5}, {32, 32},
                                               {50, 32}, {INFINITY, 32}, {std::nan(""), 32}};
    for (const auto& [given, kept] : cases) {
        document.applyStrokeWidth(given);
        EXPECT_EQ(document.strokeWidth(), kept) << given;
    }
}

TEST_F(DocumentFixture, TheMoveToolRestylesTheSelectedAnnotationAsOneStep)
{
    document.setActiveTool(Tool::arrow);
    const ScreenshotAnnotation arrow = addRectangle();
    // Outside the move tool only later annotations get the colour.
    document.applyColor(Qt::blue);
    EXPECT_EQ(document.annotations().first().color, arrow.color);
    EXPECT_EQ(document.undoStack().size(), 1);

    // selectTool drops the selection, unlike setActiveTool, so the arrow has to be selected again
    // before it can be restyled.
    document.selectTool(Tool::move);
    EXPECT_TRUE(document.selectedAnnotationID().isNull());
    document.selectAnnotation(arrow.id);
    // Selecting loads the annotation's style into the toolbars.
    EXPECT_EQ(document.color(), arrow.color);
    EXPECT_EQ(document.strokeWidth(), arrow.width);

    // Colour and width are two steps on top of the one that added the arrow, which makes three.
    // The width of 40 is clamped to 32 before it reaches the annotation.
    document.applyColor(Qt::green);
    document.applyStrokeWidth(40);
    EXPECT_EQ(document.annotations().first().color, QColor(Qt::green));
    EXPECT_EQ(document.annotations().first().width, 32);
    EXPECT_EQ(document.undoStack().size(), 3);
    // Takes back only the width; the green of the step before stays.
    document.undo();
    EXPECT_EQ(document.annotations().first().width, arrow.width);
    EXPECT_EQ(document.annotations().first().color, QColor(Qt::green));
    document.undo();
    EXPECT_EQ(document.annotations().first(), arrow);
    EXPECT_EQ(document.annotations().first().id, arrow.id);

    // A restyle that changes nothing records nothing.
    document.selectAnnotation(arrow.id);
    // Each undo above cleared the selection, so it was set again. Without that, the colour would
    // have no annotation to act on and the count would prove nothing.
    document.applyColor(arrow.color);
    EXPECT_EQ(document.undoStack().size(), 1);
}

TEST_F(DocumentFixture, DeletingTheSelectionIsOneStep)
{
    const ScreenshotAnnotation first = addRectangle();
    const ScreenshotAnnotation second = addRectangle({60, 10}, {90, 40});
    // Adding selects, so this deletes the second rectangle. Two steps for adding and one for
    // deleting make three.
    document.deleteSelection();
    EXPECT_EQ(document.annotations(), QList<ScreenshotAnnotation>{first});
    EXPECT_TRUE(document.selectedAnnotationID().isNull());
    EXPECT_EQ(document.undoStack().size(), 3);
    // Nothing selected: nothing happens.
    document.deleteSelection();
    EXPECT_EQ(document.undoStack().size(), 3);
    document.undo();
    EXPECT_EQ(document.annotations(), (QList<ScreenshotAnnotation>{first, second}));

    // A stale selection removes nothing and records nothing.
    document.selectAnnotation(QUuid::createUuid());
    // The document takes an id it does not know, and selectedAnnotation() then finds nothing. Code
    // that reads the selection has to expect that, even when the id is not null.
    EXPECT_FALSE(document.selectedAnnotation());
    document.deleteSelection();
    EXPECT_EQ(document.annotations().size(), 2);
    // Three steps less the one undone are two; the deletion without a match added none.
    EXPECT_EQ(document.undoStack().size(), 2);
}

TEST_F(DocumentFixture, ReplacingKeepsThePlaceInTheDrawingOrder)
{
    const ScreenshotAnnotation first = addRectangle();
    addRectangle({60, 10}, {90, 40});
    // The copy keeps the id, which is how replaceAnnotation finds the place of the original.
    ScreenshotAnnotation moved = first;
    // Moves start, end and each point alike: (10, 10) becomes (15, 8) and (50, 40) becomes (55,
    // 38). A pen is hit and measured by its points, so they have to go along.
    moved.moveBy({5, -2});
    document.replaceAnnotation(moved);
    EXPECT_EQ(document.annotations().first(), moved);
    EXPECT_EQ(moved.start, QPointF(15, 8));
    EXPECT_EQ(moved.end, QPointF(55, 38));
    EXPECT_EQ(moved.points, QList<QPointF>{QPointF(15, 8)});
}

TEST_F(DocumentFixture, SwitchingToolsFinishesTextAndCommitsThePendingChange)
{
    int finished = 0;
    // The first callback finishes the text and the second abandons it. Each has to call
    // removeTextEditing itself for isEditingText() to become false.
    document.installTextEditing([&] {
        ++finished;
        document.removeTextEditing();
    }, [&] { document.removeTextEditing(); });
    document.beginChange();
    document.addAnnotation(document.makeAnnotation(Tool::pen, {1, 1}));
    // Must run the finishing callback once, then leave the pen as one committed step and nothing
    // selected.
    document.selectTool(Tool::pen);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(document.pendingSnapshot());
    EXPECT_EQ(document.undoStack().size(), 1);
    EXPECT_EQ(document.activeTool(), Tool::pen);
    EXPECT_TRUE(document.selectedAnnotationID().isNull());
    EXPECT_FALSE(document.isEditingText());
}

TEST_F(DocumentFixture, UndoWhileTypingOnlyAbandonsTheText)
{
    addRectangle();
    // Counts how often the text is abandoned. It has to be undo that does so, not the redo before
    // it.
    int cancelled = 0;
    // As the inline text box does: the change is open while the box is.
    document.beginChange();
    document.installTextEditing([&] { document.removeTextEditing(); }, [&] {
        ++cancelled;
        document.removeTextEditing();
        document.revertChange();
    });
    // Ignored while the box is open. Had it closed the box, the undo below would have taken away
    // the rectangle.
    document.redo();
    // Runs the abandoning callback, which reverts the open change. The step that added the
    // rectangle is left for the next undo.
    document.undo();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(document.annotations().size(), 1);
    EXPECT_FALSE(document.pendingSnapshot());
    // With the box closed, undo steps back again.
    document.undo();
    EXPECT_TRUE(document.annotations().isEmpty());
    // Without a box, finishing and cancelling are no-ops.
    document.finishTextEditing();
    document.cancelTextEditing();
}

TEST_F(DocumentFixture, NumberStampsContinueFromTheHighestNumber)
{
    struct Case {
        QStringList texts;
        qint64 next;
    };
    // The next number is one above the highest that can be read, or 1 if there is none; -5 alone
    // gives -4. In the fifth row only "+4" counts: spaces, an exponent and digits of other scripts
    // are refused. Twenty nines do not fit 64 bits and are skipped as well. At the largest value
    // the number stays put instead of wrapping round to a negative one.
    const Case cases[] = {
        {{}, 1},
        {{"1", "2", "7"}, 8},
        {{"3", "abc"}, 4},
        {{"-5"}, -4},
        {{"+4", " 9", "9 ", "", "-", "1e3", "٣"}, 5},
        {{"99999999999999999999"}, 1},
        {{"9223372036854775807"}, 9223372036854775807},
    };
    for (const Case& c : cases) {
        AnnotatedPicture fixture;
        for (const QString& text : c.texts) {
            ScreenshotAnnotation stamp = fixture.document.makeAnnotation(Tool::number, {});
            stamp.text = text;
            fixture.document.addAnnotation(stamp);
        }
        // Text of other kinds never counts.
        ScreenshotAnnotation text = fixture.document.makeAnnotation(Tool::text, {});
        // Would give 101 if it counted, more than most rows expect.
        text.text = "100";
        fixture.document.addAnnotation(text);
        EXPECT_EQ(fixture.document.nextNumber(), c.next) << c.texts.join(',').toStdString();
    }
}

TEST(ScreenshotAnnotation, HitTests)
{
    auto make = [](Tool tool, QPointF start, QPointF end, double width = 4) {
        return tessarin::testing::annotationShape(tool, start, end, width);
    };
    // Start and end stay at (0, 0) while the points run along two sides of a square, so a hit far
    // from the start can only come from the points.
    ScreenshotAnnotation pen = make(Tool::pen, {0, 0}, {0, 0}, 2);
    pen.points = {{0, 0}, {100, 0}, {100, 100}};
    ScreenshotAnnotation dot = make(Tool::pen, {0, 0}, {0, 0}, 4);
    dot.points = {{50, 50}};
    // Misses even at (0, 0), where its start and end lie: a pen without points has nothing to hit,
    // although its bounds fall back to start and end.
    ScreenshotAnnotation noPoints = pen;
    noPoints.points.clear();
    struct Case {
        const char* name;
        ScreenshotAnnotation annotation;
        QPointF point;
        bool hit;
    };
    // Each row is tried with a tolerance of 5. Outlined kinds are hit near their edge only, filled
    // ones anywhere inside. An edge at x = 0 catches -5 but not -7. The tiny rectangle is hit in
    // its middle because that is just 2 from each side. A line of width 4 reaches 8.5 to the side
    // but not 9.5, and a highlight of the same width reaches 17. An ellipse without height is
    // missed even at its tip.
    const Case cases[] = {
        {"rectangle middle", make(Tool::rectangle, {0, 0}, {200, 100}), {100, 50}, false},
        {"rectangle edge within tolerance", make(Tool::rectangle, {0, 0}, {200, 100}), {-5, 50}, true},
        {"rectangle inner side of the edge", make(Tool::rectangle, {0, 0}, {200, 100}), {105, 95}, true},
        {"rectangle beyond tolerance", make(Tool::rectangle, {0, 0}, {200, 100}), {-7, 50}, false},
        {"rectangle drawn backwards", make(Tool::rectangle, {200, 100}, {0, 0}), {199, 50}, true},
        {"tiny rectangle inside", make(Tool::rectangle, {0, 0}, {4, 4}), {2, 2}, true},
        {"redact anywhere inside", make(Tool::redact, {0, 0}, {200, 100}), {100, 50}, true},
        {"mosaic near outside", make(Tool::mosaic, {0, 0}, {200, 100}), {204, 50}, true},
        {"mosaic beyond tolerance", make(Tool::mosaic, {0, 0}, {200, 100}), {205, 50}, false},
        {"text far outside", make(Tool::text, {0, 0}, {20, 20}), {40, 10}, false},
        {"ellipse outline", make(Tool::ellipse, {0, 0}, {200, 100}), {100, 2}, true},
        {"ellipse centre", make(Tool::ellipse, {0, 0}, {200, 100}), {100, 50}, false},
        {"flat ellipse", make(Tool::ellipse, {0, 0}, {200, 0}), {0, 0}, false},
        {"line within width", make(Tool::line, {0, 0}, {100, 0}), {50, 8.5}, true},
        {"line beyond width", make(Tool::line, {0, 0}, {100, 0}), {50, 9.5}, false},
        {"line past its end", make(Tool::arrow, {0, 0}, {100, 0}), {111, 0}, false},
        {"highlight is wide", make(Tool::highlight, {0, 0}, {100, 0}), {50, 17}, true},
        {"pen second segment", pen, {104, 50}, true},
        {"pen inside the bend", pen, {50, 50}, false},
        {"pen dot", dot, {53, 52}, true},
        {"pen without points", noPoints, {0, 0}, false},
        {"move never", make(Tool::move, {0, 0}, {200, 100}), {0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.annotation.contains(c.point, 5), c.hit) << c.name;
}

TEST_F(DocumentFixture, TheTopmostAnnotationIsHit)
{
    const ScreenshotAnnotation below = addRectangle({0, 0}, {100, 100}, Tool::redact);
    const ScreenshotAnnotation above = addRectangle({50, 50}, {150, 100}, Tool::redact);
    const ScreenshotAnnotation outline = addRectangle({0, 0}, {190, 90});
    // The outline is on top, but its nearest edge, y = 90, is 15 away, so the search goes on to
    // the filled box beneath it.
    EXPECT_EQ(document.annotationAt({75, 75}, 0)->id, above.id);
    EXPECT_EQ(document.annotationAt({25, 25}, 0)->id, below.id);
    // One pixel from the left edge of the outline, within the tolerance of 2. The lowest box holds
    // this point too, but the topmost hit wins.
    EXPECT_EQ(document.annotationAt({1, 50}, 2)->id, outline.id);
    // Inside the outline but 10 from its nearest edge, and outside both filled boxes.
    EXPECT_EQ(document.annotationAt({180, 20}, 2), std::nullopt);
}

TEST(ScreenshotAnnotation, PenBoundsCoverEveryPoint)
{
    ScreenshotAnnotation pen;
    pen.tool = Tool::pen;
    pen.start = {0, 0};
    pen.end = {500, 500};
    pen.points = {{10, 20}, {-5, 40}, {30, 35}};
    // The points span x from -5 to 30 and y from 20 to 40, giving 35 by 20. The end at (500, 500)
    // is ignored as long as there are points.
    EXPECT_EQ(pen.bounds(), QRectF(-5, 20, 35, 20));
    pen.points = {{7, 8}};
    // A single point gives a rectangle without size at that place, not an empty one at the origin.
    EXPECT_EQ(pen.bounds(), QRectF(7, 8, 0, 0));
    pen.points.clear();
    EXPECT_EQ(pen.bounds(), QRectF(0, 0, 500, 500));
}

} // namespace
