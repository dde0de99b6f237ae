/*
 * Tests typing text straight onto a screenshot: a click in the text tool opens an editor box on
 * the canvas, and closing the box either stores the text as an annotation in the document or drops
 * it. Return, a change of tool or a click elsewhere stores it; Escape, undo, cancelTextEditing or
 * deleting the canvas abandons it. The tests send events to the canvas or the box and then look at
 * the document's annotations, undo stack and pending snapshot. The last test measures text without
 * opening a box.
 */
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotInlineTextView.h"
#include "tests/screenshots/CanvasStage.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace tessarin;
using Tool = ScreenshotAnnotationTool;

namespace {

// The picture at twice its size, in the text tool.
struct InlineTextFixture : ::testing::Test, tessarin::testing::CanvasStage {
    // The tool is chosen before the first click, so that a single click on the canvas opens a box.
    InlineTextFixture() { document.selectTool(Tool::text); }

    // Takes a point in picture pixels, which view() turns into canvas points, and returns the open
    // box, or null if there is none. Clicking while another box is open commits that one first.
    ScreenshotInlineTextView* openAt(QPointF image)
    {
        QTest::mouseClick(canvas, Qt::LeftButton, {}, view(image));
        return canvas->textEditor();
    }

    // Typed as an input method hands over finished text, which QTest's ASCII keys cannot.
    static void type(QWidget* box, const QString& text)
    {
        // The key code is 0, so the text alone carries the input.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(box, &press);
    }
};

TEST_F(InlineTextFixture, ReturnCommitsAndShiftReturnStartsALine)
{
    ScreenshotInlineTextView* box = openAt({20, 10});
    ASSERT_TRUE(box);
    EXPECT_TRUE(document.isEditingText());
    // The snapshot exists while the box is open. It is gone once the edit ends, whether the text
    // was stored or dropped.
    EXPECT_TRUE(document.pendingSnapshot());
    // Font size 24 picture pixels is 48 canvas points.
    EXPECT_EQ(box->geometry().topLeft(), QPoint(40, 20));
    EXPECT_EQ(box->font().pixelSize(), 48);
    EXPECT_EQ(box->width(), 320);
    // 2.8 × 48 + 12 = 146.4, rounded up to 147.
    EXPECT_EQ(box->height(), int(std::ceil(2.8 * 48 + 12)));

    QTest::keyClicks(box, "ab");
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(box, "c");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(canvas->textEditor());
    EXPECT_FALSE(document.isEditingText());
    ASSERT_EQ(document.annotations().size(), 1);
    const ScreenshotAnnotation& text = document.annotations().first();
    EXPECT_EQ(text.tool, Tool::text);
    EXPECT_EQ(text.text, "ab\nc");
    EXPECT_EQ(text.start, QPointF(20, 10));
    EXPECT_EQ(text.fontSize, 24);
    // As wide as the wider line, rounded up, plus 6; at least one and a half font sizes high.
    const QFontMetricsF metrics(Typography::systemFont(24));
    // Measured at font size 24, not at the 48 seen on screen, because the annotation is stored in
    // picture pixels.
    EXPECT_EQ(text.end.x() - text.start.x(), std::ceil(metrics.horizontalAdvance("ab")) + 6);
    EXPECT_GE(text.end.y() - text.start.y(), 36);
    // The height of both lines together is rounded up once, and then 8 is added. Rounding each
    // line by itself could give a larger number.
    EXPECT_EQ(text.end.y() - text.start.y(),
              std::ceil((metrics.ascent() + metrics.descent() + metrics.leading()) * 2) + 8);
    // The whole typing session is a single undo step.
    EXPECT_EQ(document.undoStack().size(), 1);
    EXPECT_FALSE(document.pendingSnapshot());
}

TEST_F(InlineTextFixture, ABlankBoxLeavesNothing)
{
    ScreenshotInlineTextView* box = openAt({20, 10});
    QTest::keyClicks(box, "   ");
    // Enter is the keypad key and ends the edit as Return does. Three spaces count as no text, so
    // neither an annotation nor an undo step is left.
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_TRUE(document.annotations().isEmpty());
    EXPECT_TRUE(document.undoStack().isEmpty());
    EXPECT_FALSE(document.pendingSnapshot());
}

TEST_F(InlineTextFixture, ADoubleClickInTheMoveToolEditsTheTextAndEmptyingItKeepsTheOldText)
{
    ScreenshotInlineTextView* box = openAt({20, 10});
    type(box, "旧文字");
    QTest::keyClick(box, Qt::Key_Return);
    // A copy, because the edits below change the document's list and the old state is needed for
    // comparison.
    const ScreenshotAnnotation original = document.annotations().first();
    document.selectTool(Tool::move);

    // The bounds are in picture pixels, and the canvas shows the picture at twice its size.
    const QPoint onText = (original.bounds().center() * 2).toPoint();
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, onText);
    box = canvas->textEditor();
    ASSERT_TRUE(box);
    // The old text is fully selected when the box opens, so one Backspace empties it and typing
    // replaces it.
    EXPECT_EQ(box->textCursor().selectedText(), "旧文字");
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(document.annotations(), QList<ScreenshotAnnotation>{original});
    // Still only the step that created the text: an edit that ends empty restores the annotation
    // and records nothing.
    EXPECT_EQ(document.undoStack().size(), 1);

    QTest::mouseDClick(canvas, Qt::LeftButton, {}, onText);
    box = canvas->textEditor();
    ASSERT_TRUE(box);
    type(box, "新");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(document.annotations().size(), 1);
    // An edit changes the annotation in place under the same id and adds one undo step of its own.
    EXPECT_EQ(document.annotations().first().id, original.id);
    EXPECT_EQ(document.annotations().first().text, "新");
    EXPECT_EQ(document.undoStack().size(), 2);
}

TEST_F(InlineTextFixture, EscapeClosesTheBoxAndASecondEscapeReachesTheHost)
{
    ScreenshotInlineTextView* box = openAt({20, 10});
    QTest::keyClicks(box, "abc");
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(canvas->textEditor());
    EXPECT_TRUE(document.annotations().isEmpty());
    EXPECT_FALSE(document.pendingSnapshot());
    // The host records the keys that reach it, so an empty list means the box used up the first
    // Escape.
    EXPECT_TRUE(host.keys.isEmpty());
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_EQ(host.keys, QList<int>{Qt::Key_Escape});
}

TEST_F(InlineTextFixture, AnInputMethodCompositionIsNeitherCommittedByReturnNorLost)
{
    ScreenshotInlineTextView* box = openAt({20, 10});
    // Carries composition text but no commit string, so the box holds it as unfinished input.
    QInputMethodEvent composing(QStringLiteral("zhong"), {});
    QApplication::sendEvent(box, &composing);
    ASSERT_TRUE(box->isComposing());
    // Return belongs to the input method while it composes.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(canvas->textEditor(), box);
    EXPECT_TRUE(document.annotations().isEmpty());

    // Drops the first box without storing it, so the second part starts with no annotations.
    document.cancelTextEditing();
    box = openAt({20, 10});
    QApplication::sendEvent(box, &composing);
    // Switching tools commits the box and takes the composition over as text.
    document.selectTool(Tool::pen);
    EXPECT_FALSE(canvas->textEditor());
    ASSERT_EQ(document.annotations().size(), 1);
    EXPECT_EQ(document.annotations().first().text, "zhong");
}

TEST_F(InlineTextFixture, SwitchingToolsOrClickingElsewhereStoresTheText)
{
    QTest::keyClicks(openAt({20, 10}), "one");
    // Given in canvas points, which is (150, 75) in the picture and well away from the first box's
    // start.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(300, 150));
    // The click committed the first box and opened a second.
    ASSERT_EQ(document.annotations().size(), 1);
    EXPECT_EQ(document.annotations().first().text, "one");
    ASSERT_TRUE(canvas->textEditor());
    QTest::keyClicks(canvas->textEditor(), "two");
    document.selectTool(Tool::rectangle);
    ASSERT_EQ(document.annotations().size(), 2);
    EXPECT_EQ(document.annotations().last().text, "two");
    EXPECT_EQ(document.undoStack().size(), 2);
}

TEST_F(InlineTextFixture, UndoWhileTypingAbandonsOnlyTheText)
{
    QTest::keyClicks(openAt({20, 10}), "one");
    QTest::keyClick(canvas->textEditor(), Qt::Key_Return);
    QTest::keyClicks(openAt({20, 50}), "two");
    // The first undo only closes the box and drops "two". The committed "one" needs a second undo.
    document.undo();
    EXPECT_FALSE(canvas->textEditor());
    EXPECT_EQ(document.annotations().size(), 1);
    document.undo();
    EXPECT_TRUE(document.annotations().isEmpty());
}

TEST_F(InlineTextFixture, BoxesNearTheRightEdgeKeepAMinimumWidth)
{
    // The width shrinks as the start nears the right edge: 320 at x 20, 200 at x 100. At x 190 it
    // stops at the minimum of 60.
    EXPECT_EQ(openAt({190, 10})->width(), 60);
    document.cancelTextEditing();
    EXPECT_EQ(openAt({100, 10})->width(), 200);
    document.cancelTextEditing();
    EXPECT_FALSE(document.pendingSnapshot());
}

TEST_F(InlineTextFixture, TheBoxShowsThePictureThroughEvenUnderAStyledHost)
{
    host.setStyleSheet(QStringLiteral("background: #202124;"));
    ScreenshotInlineTextView* box = openAt({20, 10});
    QTest::keyClicks(box, "a");
    const QImage shown = host.grab().toImage();
    // A style sheet without a selector also applies to child widgets, so the box could inherit the
    // dark background. The pixel lies 4 points inside the lower-right corner, clear of the typed
    // letter.
    EXPECT_EQ(shown.pixelColor(box->geometry().bottomRight() - QPoint(4, 4)), QColor(Qt::white));
}

TEST_F(InlineTextFixture, TheBoxGrowsDownwardsLineByLine)
{
    ScreenshotInlineTextView* box = openAt({20, 10});
    const int opened = box->height();
    QTest::keyClicks(box, "1");
    // The opening height already holds the first line, so typing into it changes nothing.
    EXPECT_EQ(box->height(), opened);
    for (int line = 0; line < 4; ++line)
        QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_GT(box->height(), opened);
    EXPECT_EQ(box->width(), 320);
}

TEST_F(InlineTextFixture, ClosingTheCanvasAbandonsTheOpenBox)
{
    QTest::keyClicks(openAt({20, 10}), "lost");
    // The box goes with the canvas while the document lives on, so the document must end the edit
    // by itself. Nothing below may use the canvas.
    delete canvas;
    EXPECT_FALSE(document.isEditingText());
    EXPECT_FALSE(document.pendingSnapshot());
    EXPECT_TRUE(document.annotations().isEmpty());
    // The document's closing calls are harmless now.
    document.finishTextEditing();
    document.undo();
}

TEST(ScreenshotTextSize, MeasuresTheWidestLineAndTheLineCount)
{
    const QFontMetricsF metrics(Typography::systemFont(20));
    const double lineHeight = metrics.ascent() + metrics.descent() + metrics.leading();
    struct Case {
        QString text;
        double width;
        double height;
    };
    // The minimum height is 1.5 × 20 = 30, which can matter only for a single line. An empty text
    // counts as one line of width 0, which leaves just the 6 of extra width.
    const Case cases[] = {
        {"abc", std::ceil(metrics.horizontalAdvance("abc")) + 6, std::max(std::ceil(lineHeight) + 8, 30.0)},
        {"a\nwide line", std::ceil(metrics.horizontalAdvance("wide line")) + 6, std::ceil(lineHeight * 2) + 8},
        {"", 6, std::max(std::ceil(lineHeight) + 8, 30.0)},
    };
    for (const Case& c : cases) {
        const QSizeF size = ScreenshotAnnotationCanvas::textSize(c.text, 20);
        EXPECT_EQ(size.width(), c.width) << c.text.toStdString();
        EXPECT_EQ(size.height(), c.height) << c.text.toStdString();
    }
}

} // namespace
