/*
 * Tests the window for editing a long screenshot, where a canvas sits in a vertical scroll area
 * beside an editor toolbar. The fixture opens it on a blank picture of 1000 × 20000 pixels and
 * collects the actions it reports. Choosing a tool changes the document directly, while the other
 * toolbar actions go to the callback. The crop and canvas size arithmetic is also checked through
 * static functions, without a window.
 */
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationCanvas.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotInlineTextView.h"
#include "Tessarin/Screenshots/Review/ScreenshotLongImageReview.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotEditorToolbar.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

using Action = ScreenshotEditorAction;
using Tool = ScreenshotAnnotationTool;

struct LongImageReviewFixture : ::testing::Test {
    // The order of the members matters. The settings need the folder, the emoji lists need the
    // settings, and the review is built on the document, the reported list and the emoji lists, so
    // it comes last and is destroyed first.
    test::TempFolder folder;
    QSettings settings{folder.filePath("settings.ini"), QSettings::IniFormat};
    EmojiListStore emojiLists{&settings};
    QImage image = [] {
        QImage tall(1000, 20000, QImage::Format_ARGB32_Premultiplied);
        tall.fill(Qt::white);
        return tall;
    }();
    ScreenshotAnnotationDocument document{image, QRectF(0, 0, 1000, 20000)};
    QList<Action> reported;
    ScreenshotLongImageReview review{document, [this](Action action) { reported.append(action); }, emojiLists};

    void SetUp() override
    {
        review.resize(820, 640);
        review.show();
    }
};

TEST_F(LongImageReviewFixture, ThePictureFillsTheWidthLessItsPaddingAndScrollsVertically)
{
    EXPECT_EQ(review.windowTitle(), QStringLiteral("编辑长截图"));
    EXPECT_EQ(review.scrollArea()->width(), 820);
    // 820 less 16 of padding on each side is 788, and the height keeps the proportions: 20000 ×
    // 788 / 1000 = 15760.
    EXPECT_EQ(review.canvas()->size(), QSize(788, 15760));
    EXPECT_EQ(review.canvas()->pos(), QPoint(16, 16));
    EXPECT_EQ(review.toolbar()->height(), ScreenshotEditorToolbar::hostHeight);
    EXPECT_EQ(review.toolbar()->geometry().left(), 10);
    // Ten points stay free on each side: 10 + 800 + 10 = 820.
    EXPECT_EQ(review.toolbar()->width(), 800);
    QScrollBar* bar = review.scrollArea()->verticalScrollBar();
    // The content is the canvas plus 16 above and 16 below, and the bar covers whatever part of it
    // the viewport cannot show.
    EXPECT_EQ(bar->maximum(), 15760 + 32 - review.scrollArea()->viewport()->height());
    bar->setValue(bar->maximum());
    EXPECT_EQ(review.canvas()->mapTo(review.scrollArea()->viewport(), QPoint(0, 15760 + 16)).y(),
              review.scrollArea()->viewport()->height());

    // Narrower than the padding allows: the canvas keeps its minimum width.
    EXPECT_EQ(ScreenshotLongImageReview::canvasSize(120, document.cropRect(), image.size()), QSizeF(100, 2000));
    // A new crop changes the proportions.
    document.setCropRect(QRectF(0, 0, 1000, 1000));
    review.resize(820, 640);
    EXPECT_EQ(review.canvas()->size(), QSize(788, 788));
}

TEST(LongImageReviewCrop, IsStandardizedRoundedOutAndKeptInsideThePicture)
{
    const QSize picture(1000, 2000);
    // Left and top round down to 10 and 20. The far edges, 110.7 and 70.2, round up to 111 and 71,
    // which gives 101 × 51.
    EXPECT_EQ(ScreenshotLongImageReview::visibleCrop(QRectF(10.5, 20.2, 100.2, 50), picture), QRect(10, 20, 101, 51));
    // A negative size is turned around: x runs from 400 to 500 and y from 300 to 500.
    EXPECT_EQ(ScreenshotLongImageReview::visibleCrop(QRectF(500, 500, -100, -200), picture), QRect(400, 300, 100, 200));
    // Clipped to the picture: the left edge moves from -50 to 0, the right from 1950 to 1000 and
    // the bottom from 2300 to 2000.
    EXPECT_EQ(ScreenshotLongImageReview::visibleCrop(QRectF(-50, 1900, 2000, 400), picture), QRect(0, 1900, 1000, 100));
    // An empty crop has no proportions to follow, so the height is 0 while the width is still
    // worked out.
    EXPECT_EQ(ScreenshotLongImageReview::canvasSize(820, QRectF(), picture), QSizeF(788, 0));
}

TEST_F(LongImageReviewFixture, EveryActionIsReportedAndTheScrollingCaptureIsNotOffered)
{
    ScreenshotEditorToolbar* toolbar = review.toolbar();
    EXPECT_FALSE(toolbar->permitsScrolling());
    EXPECT_FALSE(toolbar->actionButton(Action::scroll)->isEnabled());
    EXPECT_FALSE(toolbar->actionButton(Action::undo)->isEnabled());
    EXPECT_FALSE(toolbar->actionButton(Action::redo)->isEnabled());
    EXPECT_FALSE(toolbar->showingEmoji());

    const QList<Action> offered = {Action::translate, Action::ocr, Action::copy, Action::save,
                                   Action::pin,       Action::forward, Action::cancel, Action::done};
    for (Action action : offered) {
        QAbstractButton* button = toolbar->actionButton(action);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isEnabled());
        button->click();
    }
    // Compares the order as well as the content, so a click that reports twice or reports another
    // action fails here.
    EXPECT_EQ(reported, offered);

    // A tool goes to the document, and the canvas follows it, without a report.
    reported.clear();
    toolbar->toolButton(Tool::arrow)->click();
    EXPECT_EQ(document.activeTool(), Tool::arrow);
    EXPECT_TRUE(reported.isEmpty());
}

} // namespace
