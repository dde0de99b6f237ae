/*
 * Drives the picture editing sheet with a real annotation document, a small PNG and a scratch
 * folder. The fixture makes the picture and the document first and shows the sheet only when a
 * test calls open(), so a test can draw or break something beforehand. Controls and document are
 * checked in both directions, since either may change the other. Done renders the document into a
 * new folder under the loader's scratch directory and hands its URL to a callback that fills
 * saved. A save ends later in the event loop, so those tests wait for it.
 */
#include "Tessarin/Design/ColorWell.h"
#include "Tessarin/Design/Emoji/EmojiPicker.h"
#include "Tessarin/Media/MediaViewerEditor.h"
#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationCanvas.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotInlineTextView.h"
#include "tests/media/MediaFiles.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

using Tool = ScreenshotAnnotationTool;

// The sheet is null until open() has run, so a test must call that before it touches a control.
class MediaViewerEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(sourcePath, pngBytes(colourImage(QSize(120, 80))));
        // A second call replaces the document, so open() has to follow before a sheet is used
        // again: the earlier one was given the old pointer.
        document.reset(MediaViewerEditor::newDocument(QImage(sourcePath), nullptr));
    }
    void open(MediaViewerImageLoader* with = nullptr)
    {
        sheet = std::make_unique<MediaViewerEditor>(
            document.get(), [this](const QUrl& url) { saved.append(url); }, with ? with : &loader);
        sheet->show();
        // Qt matches window shortcuts such as Ctrl+Z only in the active window, so showing the
        // sheet is not enough for the key tests.
        QApplication::setActiveWindow(sheet.get());
    }
    // One rectangle, as a drag on the canvas makes it.
    void draw(QPointF from, QPointF to)
    {
        // The begin and commit pair makes the rectangle one undo step: after two calls of draw() a
        // single undo leaves one annotation.
        document->beginChange();
        ScreenshotAnnotation box = document->makeAnnotation(Tool::rectangle, from);
        box.end = to;
        document->addAnnotation(box);
        document->commitChange();
    }
    // A directory that does not exist lists as empty, so this also works for a loader that could
    // never make its folder.
    QStringList scratchFolders(const MediaViewerImageLoader& of) const
    {
        return QDir(of.temporaryDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    bool toolHighlighted(Tool tool) const
    {
        return sheet->toolButton(tool)->isChecked();
    }

    // The order of these members matters. sourcePath and loader are built from folder, and the
    // sheet, which holds pointers to the document and a loader, is destroyed before both.
    TempFolder folder;
    const QString sourcePath = folder.filePath(QStringLiteral("picture.png"));
    MediaViewerImageLoader loader{folder.filePath(QStringLiteral("scratch"))};
    std::unique_ptr<ScreenshotAnnotationDocument> document;
    std::unique_ptr<MediaViewerEditor> sheet;
    // One entry for each call of the sheet's callback, so its size counts the hand-overs.
    QList<QUrl> saved;
};

TEST_F(MediaViewerEditorTest, OpensOnTheWholePictureWithThePenAndItsControlsReachTheDocument)
{
    EXPECT_EQ(document->activeTool(), Tool::pen);
    EXPECT_EQ(document->cropRect(), QRectF(0, 0, 120, 80));
    open();
    EXPECT_EQ(sheet->size(), MediaViewerEditor::sheetSize);
    EXPECT_EQ(sheet->doneButton()->text(), QStringLiteral("完成"));
    EXPECT_TRUE(sheet->doneButton()->isDefault());
    for (const MediaViewerEditor::Tool& entry : MediaViewerEditor::tools())
        EXPECT_EQ(toolHighlighted(entry.tool), entry.tool == Tool::pen) << entry.title.toStdString();

    // Every tool but the emoji one only chooses itself.
    for (const MediaViewerEditor::Tool& entry : MediaViewerEditor::tools()) {
        if (entry.tool == Tool::emoji)
            continue;
        sheet->toolButton(entry.tool)->click();
        EXPECT_EQ(document->activeTool(), entry.tool) << entry.title.toStdString();
        EXPECT_TRUE(toolHighlighted(entry.tool));
        EXPECT_FALSE(sheet->showingEmoji());
    }
    // A tool the sheet does not offer highlights nothing.
    document->setActiveTool(Tool::selection);
    for (const MediaViewerEditor::Tool& entry : MediaViewerEditor::tools())
        EXPECT_FALSE(toolHighlighted(entry.tool));

    // The colour goes from the well to the document and then back with another value, so a stale
    // colour on either side would show. The alpha of 128 has to survive too.
    sheet->colorWell()->choose(QColor(0, 0, 255, 128));
    EXPECT_EQ(document->color(), QColor(0, 0, 255, 128));
    document->setColor(Qt::green);
    EXPECT_EQ(sheet->colorWell()->color(), QColor(Qt::green));

    QComboBox* widths = sheet->lineWidthChoice();
    ASSERT_EQ(widths->count(), 3);
    EXPECT_EQ(widths->currentText(), QStringLiteral("中"));
    // Emitting the signal does not move the combo box's own index, so the new text below proves
    // that the sheet updated it.
    emit widths->activated(2);
    EXPECT_EQ(document->strokeWidth(), 8);
    EXPECT_EQ(widths->currentText(), QStringLiteral("粗"));
    document->setStrokeWidth(3);
    EXPECT_EQ(widths->currentIndex(), -1); // no option is 3
}

TEST_F(MediaViewerEditorTest, TheEmojiToolOpensThePanelAndAChoiceSetsTheEmojiAndClosesIt)
{
    open();
    sheet->toolButton(Tool::emoji)->click();
    EXPECT_EQ(document->activeTool(), Tool::emoji);
    ASSERT_TRUE(sheet->showingEmoji());
    emit sheet->emojiPicker()->selected(QStringLiteral("🐱"));
    EXPECT_FALSE(sheet->showingEmoji());
    EXPECT_EQ(document->selectedEmoji(), QStringLiteral("🐱"));

    // Already active: a second click opens the panel again; closing it chooses nothing.
    sheet->toolButton(Tool::emoji)->click();
    ASSERT_TRUE(sheet->showingEmoji());
    sheet->emojiPicker()->window()->close();
    EXPECT_FALSE(sheet->showingEmoji());
    EXPECT_EQ(document->activeTool(), Tool::emoji);
    EXPECT_EQ(document->selectedEmoji(), QStringLiteral("🐱"));

    // Choosing from the panel also picks the emoji tool.
    document->setActiveTool(Tool::pen);
    // Opens the panel while the pen is active, which a click on the emoji button cannot do because
    // it changes the tool first.
    sheet->setShowingEmoji(true);
    emit sheet->emojiPicker()->selected(QStringLiteral("👍"));
    EXPECT_EQ(document->activeTool(), Tool::emoji);
    EXPECT_EQ(document->selectedEmoji(), QStringLiteral("👍"));
}

TEST_F(MediaViewerEditorTest, UndoIsOfferedOnlyWithSomethingToUndoAndStepsBack)
{
    open();
    QAbstractButton* undo = sheet->undoButton();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->accessibleName(), QStringLiteral("撤销"));

    // A gesture under way can be undone already.
    document->beginChange();
    EXPECT_TRUE(undo->isEnabled());
    // Reverting ends the gesture without leaving an undo step, so the button goes back to
    // disabled.
    document->revertChange();
    EXPECT_FALSE(undo->isEnabled());

    draw({10, 10}, {50, 40});
    draw({60, 20}, {100, 70});
    ASSERT_TRUE(undo->isEnabled());
    undo->click();
    EXPECT_EQ(document->annotations().size(), 1);
    // Ctrl+Z is the button's shortcut, wherever the focus is in the sheet.
    QTest::keyClick(sheet.get(), Qt::Key_Z, Qt::ControlModifier);
    // The shortcut presses the button the way a click looks, a moment later.
    EXPECT_TRUE(waitUntil([&] { return document->annotations().isEmpty(); }));
    EXPECT_FALSE(undo->isEnabled());
}

TEST_F(MediaViewerEditorTest, DoneWritesTheRenderedPictureAsANewCopyOnceAndLeavesTheSourceUntouched)
{
    // Read before anything is drawn or saved, to compare the file byte for byte at the end.
    const QByteArray source = readFile(sourcePath);
    draw({10, 10}, {70, 50});
    open();
    // Text still being typed belongs in the file.
    sheet->canvas()->beginTextEditing(std::nullopt, QPointF(20, 60));
    ASSERT_TRUE(sheet->canvas()->textEditor());
    QTest::keyClicks(sheet->canvas()->textEditor(), QStringLiteral("Hi"));

    // Two quick presses of Return: one file, one hand-over.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    // These checks come before the wait below, so they see the sheet while the save is still under
    // way.
    EXPECT_TRUE(sheet->saving());
    EXPECT_EQ(sheet->doneButton()->text(), QStringLiteral("正在保存…"));
    EXPECT_FALSE(sheet->doneButton()->isEnabled());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    EXPECT_FALSE(sheet->toolRow()->isEnabled());
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    // Esc while saving does nothing.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());

    ASSERT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->saving());
    // One URL and one scratch folder together show that the second Return neither handed over
    // again nor left a folder behind.
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(scratchFolders(loader).size(), 1);
    const QFileInfo file(saved.first().toLocalFile());
    EXPECT_EQ(file.fileName(), MediaViewerImageLoader::temporaryPNGName);
    EXPECT_TRUE(file.dir().dirName().startsWith(MediaViewerImageLoader::folderPrefix));
    // The picture lies two levels down, in a folder of its own: file.path() is that folder, and
    // the path of that is the scratch directory.
    EXPECT_EQ(QDir::cleanPath(QFileInfo(file.path()).path()), loader.temporaryDirectory());

    ASSERT_EQ(document->annotations().size(), 2);
    EXPECT_EQ(document->annotations().last().tool, Tool::text);
    EXPECT_EQ(document->annotations().last().text, QStringLiteral("Hi"));
    const QImage written(file.filePath(), "PNG");
    // QImage compares unequal when the formats differ, and the PNG reader picks its own, so both
    // sides are converted first.
    EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32), document->render().convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(readFile(sourcePath), source);
}

TEST_F(MediaViewerEditorTest, AFailedSaveShowsItsTextKeepsTheSheetOpenAndCancelStillCloses)
{
    // The scratch folder cannot be made: its parent is a file.
    writeFile(folder.filePath(QStringLiteral("occupied")), "x");
    MediaViewerImageLoader blocked(folder.filePath(QStringLiteral("occupied/scratch")));
    // Each breakIt runs on a fresh document before the sheet opens. The first crop starts at x 200
    // on a picture 120 wide, so no part of it can be rendered.
    const struct {
        const char* what;
        std::function<void()> breakIt;
        std::optional<QString> text; // none: the loader's own description
        MediaViewerImageLoader* loader;
    } cases[] = {
        {"a crop outside the picture", [this] { document->setCropRect(QRectF(200, 10, 40, 30)); },
         QStringLiteral("图片生成失败，请重试"), &loader},
        {"the copy cannot be written", [] {}, std::nullopt, &blocked},
    };
    for (const auto& c : cases) {
        // Called by hand because the cases share one test: without it the second case would
        // inherit the first one's crop.
        SetUp();
        saved.clear();
        c.breakIt();
        open(c.loader);
        sheet->doneButton()->click();
        // saving() is also false before a save starts, so the wait asks for the message as well.
        ASSERT_TRUE(waitUntil([&] { return !sheet->saving() && sheet->errorMessage(); })) << c.what;
        if (c.text) {
            EXPECT_EQ(*sheet->errorMessage(), *c.text) << c.what;
        }
        EXPECT_FALSE(sheet->errorMessage()->isEmpty()) << c.what;
        EXPECT_EQ(sheet->errorLabel()->text(), *sheet->errorMessage()) << c.what;
        EXPECT_TRUE(sheet->errorLabel()->isVisible()) << c.what;
        EXPECT_TRUE(sheet->isVisible()) << c.what;
        EXPECT_TRUE(sheet->doneButton()->isEnabled()) << c.what;
        EXPECT_EQ(sheet->doneButton()->text(), QStringLiteral("完成")) << c.what;
        // A failed save must not leave an empty folder in the scratch directory.
        EXPECT_TRUE(scratchFolders(*c.loader).isEmpty()) << c.what;

        sheet->cancelButton()->click();
        EXPECT_FALSE(sheet->isVisible()) << c.what;
        EXPECT_EQ(sheet->result(), QDialog::Rejected) << c.what;
        EXPECT_TRUE(saved.isEmpty()) << c.what;
    }
}

TEST_F(MediaViewerEditorTest, CancelWritesNothingAndLeavesTheDocumentAsItIs)
{
    draw({10, 10}, {70, 50});
    open();
    document->setColor(Qt::blue);
    const QList<ScreenshotAnnotation> drawn = document->annotations();
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(scratchFolders(loader).isEmpty());
    EXPECT_EQ(document->annotations(), drawn);
    // The one step is the rectangle. Changing the colour added none, and cancelling took neither
    // back.
    EXPECT_EQ(document->undoStack().size(), 1);
    EXPECT_EQ(document->color(), QColor(Qt::blue));
}

TEST(MediaViewerEditorCanvasTest, TheCanvasFitsTheCropInsideTheMarginsEnlargingSmallPictures)
{
    // The area is 400 by 300 with 16 left free on each side, so 368 by 268 remain. The square
    // grows by 2.68 to 268 and is centred at x (400 - 268) / 2 = 66. The wide picture is scaled by
    // 0.368 to a height of 36.8, at y (300 - 36.8) / 2 = 131.6.
    const struct {
        const char* what;
        // Cut to the picture and widened to whole pixels before scaling. From -10 to 50 and -10 to
        // 20 leaves 50 by 20; 0.5 to 49.5 and 0.5 to 19.5 also becomes 50 by 20, hence the same
        // frame for both.
        QRectF crop;
        QSize source;
        QRectF frame;
    } cases[] = {
        {"a small square is enlarged to the height", {0, 0, 100, 100}, {100, 100}, {66, 16, 268, 268}},
        {"a wide picture fits the width", {0, 0, 1000, 100}, {1000, 100}, {16, 131.6, 368, 36.8}},
        {"a crop beyond the picture is clamped to it", {-10, -10, 60, 30}, {100, 100}, {16, 76.4, 368, 147.2}},
        {"fractions become whole pixels", {0.5, 0.5, 49, 19}, {100, 100}, {16, 76.4, 368, 147.2}},
        {"an empty crop is one point", {0, 0, 0, 0}, {100, 100}, {199.5, 149.5, 1, 1}},
    };
    for (const auto& c : cases) {
        // The empty crop is not enlarged: its single point is centred at (400 - 1) / 2 = 199.5 and
        // (300 - 1) / 2 = 149.5.
        const QRectF frame = MediaViewerEditor::canvasFrame(QSizeF(400, 300), c.crop, c.source);
        EXPECT_NEAR(frame.x(), c.frame.x(), 1e-9) << c.what;
        EXPECT_NEAR(frame.y(), c.frame.y(), 1e-9) << c.what;
        EXPECT_NEAR(frame.width(), c.frame.width(), 1e-9) << c.what;
        EXPECT_NEAR(frame.height(), c.frame.height(), 1e-9) << c.what;
    }
}

TEST_F(MediaViewerEditorTest, TheSheetPlacesTheCanvasByTheCropAndFollowsItsChanges)
{
    open();
    const QSize area = sheet->canvasArea()->size();
    EXPECT_EQ(sheet->canvas()->geometry(),
              MediaViewerEditor::canvasFrame(area, document->cropRect(), {120, 80}).toRect());
    // Enlarged: the picture is smaller than the area.
    EXPECT_GT(sheet->canvas()->width(), 120);
    // Only the document is told. The canvas must have moved by the next line, without a wait,
    // while the area keeps its size.
    document->setCropRect(QRectF(0, 0, 40, 80));
    EXPECT_EQ(sheet->canvas()->geometry(), MediaViewerEditor::canvasFrame(area, {0, 0, 40, 80}, {120, 80}).toRect());
}

} // namespace
} // namespace tessarin::test
