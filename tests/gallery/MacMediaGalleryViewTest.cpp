/*
 * Drives the gallery view through its actions, buttons, keys and shortcut handler, and checks what
 * it shows, fetches and reports. The fixture builds a context from the items, puts a view on it
 * and records the view's callbacks in members that the tests compare. Loading, decoding and saving
 * finish later, so tests wait for a pane to settle before they read the result; a check made
 * without a wait states that the effect must come within the call itself. The fake's viewed and
 * opened lists tell which files were reported as viewed and which were asked of the engine.
 */
#include "tests/gallery/GalleryFixture.h"

#include "Tessarin/Media/MacMediaGalleryContext.h"
#include "Tessarin/Media/MacMediaGalleryGrid.h"
#include "Tessarin/Media/MacMediaGalleryPictureActions.h"
#include "Tessarin/Media/MacMediaGalleryToolbar.h"
#include "Tessarin/Media/MacMediaGalleryView.h"
#include "Tessarin/Media/MediaViewerEditor.h"
#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "Tessarin/Media/MediaViewerKeyboardCapture.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextState.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextWindowController.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

namespace tessarin::test {
namespace {

using Pane = MacMediaGalleryView::Pane;

// A view in a window of its own, as the gallery window hosts it, recording what it tells.
class MacMediaGalleryViewTest : public GalleryFixture {
protected:
    // The selected ID goes to the context and the index to the view, and nothing here compares
    // them, so a caller must pass a pair that names the same item.
    void open(const QList<MediaGalleryItem>& items, const QString& selectedID, int selectedIndex)
    {
        context = std::make_unique<MacMediaGalleryContext>(MediaGallerySelection{items, selectedID}, model.get());
        MacMediaGalleryView::Callbacks callbacks;
        callbacks.onClose = [this] { ++closes; };
        callbacks.onIndexChange = [this](int index) { indexes.append(index); };
        callbacks.onPinChange = [this](bool pinned) { pins.append(pinned); };
        callbacks.onShortcutReady = [this](MacMediaGalleryView::ShortcutHandler handler) { shortcuts = std::move(handler); };
        // The view gets a plain pointer to the context, so the context has to be made first and
        // outlive it.
        view = std::make_unique<MacMediaGalleryView>(context.get(), std::move(callbacks), selectedIndex);
        view->resize(900, 680);
        view->show();
    }

    // Takes things down in the reverse order of their making: the view points to the context, and
    // the context to the fixture's model.
    void TearDown() override
    {
        view.reset();
        context.reset();
        GalleryFixture::TearDown();
    }

    // Waits for the pane and for the loads behind it. The pane alone would not do, since it can
    // already be the wanted one while a load is still running.
    bool shows(Pane pane) { return waitUntil([&] { return view->pane() == pane && view->loadsInFlight() == 0; }); }

    std::unique_ptr<MacMediaGalleryContext> context;
    std::unique_ptr<MacMediaGalleryView> view;
    int closes = 0;
    QList<int> indexes;
    QList<bool> pins;
    // Empty until the view hands its handler over, which has to happen while open runs: the first
    // test checks it right after, without waiting.
    MacMediaGalleryView::ShortcutHandler shortcuts;
};

// Starting at index 1, next reports 2, Shift+Left reports 1 and the first click on the back button
// reports 0. The steps that lead nowhere report nothing, and neither does the opening index, which
// is why exactly {2, 1, 0} is expected.
TEST_F(MacMediaGalleryViewTest, MovesByButtonsArrowKeysAndTheGridWithinTheList)
{
    const QList<MediaGalleryItem> items = {attachment(QStringLiteral("a.png")), attachment(QStringLiteral("b.png")),
                                           attachment(QStringLiteral("c.png"))};
    open(items, items[1].id, 1);
    ASSERT_TRUE(shortcuts);
    EXPECT_EQ(view->currentItem().id, items[1].id);

    view->perform(MacMediaGalleryAction::next);
    QTest::keyClick(view.get(), Qt::Key_Right); // already the last: nothing
    // Shift does not stop an arrow key from being a step; Control, on the next line, does.
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::ControlModifier); // not a step
    view->navigationButton(-1)->click();
    view->navigationButton(-1)->click(); // disabled at the first item
    EXPECT_EQ(indexes, (QList<int>{2, 1, 0}));
    EXPECT_FALSE(view->navigationButton(-1)->isEnabled());
    EXPECT_FALSE(view->toolbar()->inputs().hasPrevious);
    EXPECT_TRUE(view->toolbar()->inputs().hasNext);

    // The grid lists every item; a tile makes its item current and leaves the grid.
    view->perform(MacMediaGalleryAction::grid);
    ASSERT_TRUE(view->isGrid());
    EXPECT_EQ(view->grid()->items(), items);
    EXPECT_EQ(view->grid()->selectedID(), items[0].id);
    // Clicks the last tile while the first item is current, so an unchanged index cannot pass for
    // a working click.
    QTest::mouseClick(view->grid()->viewport(), Qt::LeftButton, {}, view->grid()->tileRect(2).center());
    EXPECT_FALSE(view->isGrid());
    EXPECT_EQ(view->currentIndex(), 2);
    EXPECT_EQ(indexes.last(), 2);

    // Esc only tells the owner through onClose; the view itself stays alive until TearDown.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(MacMediaGalleryViewTest, ShowsTheFetchedFileAndFetchesItOncePerRevision)
{
    const QList<MediaGalleryItem> items = {attachment(QStringLiteral("a.png")), attachment(QStringLiteral("b.png"))};
    open(items, items[0].id, 0);
    ASSERT_TRUE(shows(Pane::image));
    EXPECT_TRUE(view->isCurrentLoaded());
    EXPECT_TRUE(view->toolbar()->inputs().isLoaded);
    EXPECT_EQ(view->currentURL(), items[0].url);
    // Waited for apart from the pane, because a view is reported without the fetch waiting for the
    // report.
    ASSERT_TRUE(waitUntil([&] { return fake->viewed.size() == 1; }));

    view->select(1);
    ASSERT_TRUE(shows(Pane::image));
    ASSERT_TRUE(waitUntil([&] { return fake->viewed.size() == 2; }));
    // Back to the first: its file is known, so it is neither fetched nor reported again.
    view->select(0);
    ASSERT_TRUE(shows(Pane::image));
    EXPECT_EQ(fake->viewed, (QList<BlobID>{*items[0].blobID, *items[1].blobID}));

    // A new revision forgets what was fetched and starts at the selected item.
    context->setSelection(MediaGallerySelection{items, items[1].id});
    context->increaseRevision();
    // No wait comes before this, so the new revision has to move the view before increaseRevision
    // returns.
    EXPECT_EQ(view->currentIndex(), 1);
    EXPECT_EQ(indexes.last(), 1);
    // Item 0 is the telling one: item 1 is current again and gets fetched anew, which makes the
    // third viewed entry below.
    EXPECT_FALSE(view->loadedURLs().contains(items[0].id));
    ASSERT_TRUE(shows(Pane::image));
    ASSERT_TRUE(waitUntil([&] { return fake->viewed.size() == 3; }));
    EXPECT_TRUE(fake->opened.isEmpty());
}

TEST_F(MacMediaGalleryViewTest, AFailedFetchOffersARetryThatLoadsAgain)
{
    // With no picture given, the attachment has a record but no file on disk, so the fetch has to
    // ask the engine.
    const MediaGalleryItem missing = attachment(QStringLiteral("gone.png"), std::nullopt);
    open({missing}, missing.id, 0);
    ASSERT_TRUE(shows(Pane::failed));
    EXPECT_EQ(view->retryButton()->text(), QString::fromUtf8("加载失败，点击重试"));
    EXPECT_FALSE(view->toolbar()->inputs().isLoaded);
    // One entry means one request: the view does not try again until the button is clicked.
    EXPECT_EQ(fake->opened, QList<BlobID>{*missing.blobID});

    // The engine has it now.
    const std::optional<AttachmentRecord> record = model->store().fetchAttachment(*missing.blobID);
    // Puts a picture at the path the record already names, so the retry finds the file there.
    writeImage(model->vault().url(*record->localPath));
    QTest::mouseClick(view->retryButton(), Qt::LeftButton);
    // Read straight after the click: the failed pane must give way to loading at once, not when
    // the result arrives.
    EXPECT_EQ(view->pane(), Pane::loading);
    ASSERT_TRUE(shows(Pane::image));
    EXPECT_TRUE(view->failedIDs().isEmpty());
}

// Two failures end in the same pane but are kept apart. A file that was fetched but cannot be
// decoded is not in failedIDs; an item whose fetch failed is.
TEST_F(MacMediaGalleryViewTest, FilesThatCannotBeShownAreFailuresToo)
{
    MediaGalleryItem broken = attachment(QStringLiteral("broken.png"), std::nullopt);
    const std::optional<AttachmentRecord> record = model->store().fetchAttachment(*broken.blobID);
    // The bytes lie where the record points, so the fetch succeeds and only the decode fails.
    writeBytes(model->vault().url(*record->localPath));
    const MediaGalleryItem noFile = looseItem(QStringLiteral("loose"), std::nullopt);
    open({broken, noFile}, broken.id, 0);
    // The viewer cannot decode it.
    ASSERT_TRUE(shows(Pane::failed));
    EXPECT_TRUE(view->failedIDs().isEmpty());
    // No attachment and no file: nothing to fetch.
    view->select(1);
    ASSERT_TRUE(shows(Pane::failed));
    EXPECT_TRUE(view->failedIDs().contains(noFile.id));
    EXPECT_FALSE(view->toolbar()->inputs().hasMessage);
}

TEST_F(MacMediaGalleryViewTest, ShortcutsZoomOnlyALoadedImage)
{
    const QList<MediaGalleryItem> items = {attachment(QStringLiteral("a.png")), attachment(QStringLiteral("gone.png"), std::nullopt)};
    open(items, items[1].id, 1);
    ASSERT_TRUE(shows(Pane::failed));
    // The return value says whether the key belongs to the gallery, not whether anything changed:
    // "0" is taken even on a failed item, while "k" is left to others.
    EXPECT_TRUE(shortcuts(QStringLiteral("0"))); // handled, but nothing to show at actual size
    EXPECT_FALSE(view->viewer().actualPixels());
    EXPECT_FALSE(shortcuts(QStringLiteral("k")));

    view->select(0);
    ASSERT_TRUE(shows(Pane::image));
    EXPECT_TRUE(shortcuts(QStringLiteral("=")));
    EXPECT_DOUBLE_EQ(view->viewer().zoom(), 1.25);
    ASSERT_TRUE(shows(Pane::image));
    EXPECT_TRUE(shortcuts(QStringLiteral("0")));
    EXPECT_TRUE(view->viewer().actualPixels());
    // Going to actual pixels also drops the 1.25 zoom from the step before, so the two do not add
    // up.
    EXPECT_DOUBLE_EQ(view->viewer().zoom(), 1.0);

    // The view holds the pin state itself and reports the new value each time, beginning unpinned:
    // true, then false.
    view->perform(MacMediaGalleryAction::pin);
    view->perform(MacMediaGalleryAction::pin);
    EXPECT_EQ(pins, (QList<bool>{true, false}));
}

TEST_F(MacMediaGalleryViewTest, TranslateAndTextScanOpenATextWindowOnTheCurrentImage)
{
    const QList<MediaGalleryItem> items = {attachment(QStringLiteral("a.png"))};
    open(items, items[0].id, 0);
    ASSERT_TRUE(shows(Pane::image));
    const struct {
        MacMediaGalleryAction action;
        QString title;
    } cases[] = {
        {MacMediaGalleryAction::textScan, QStringLiteral("提取文字")},
        {MacMediaGalleryAction::translate, QStringLiteral("截图翻译")},
    };
    for (const auto& c : cases) {
        view->perform(c.action);
        // The window does not open within perform, so the test waits for one to be listed.
        ASSERT_TRUE(waitUntil([] { return !ScreenshotTextWindowController::openWindows().isEmpty(); }));
        ScreenshotTextWindowController* window = ScreenshotTextWindowController::openWindows().constFirst();
        EXPECT_EQ(window->window()->windowTitle(), c.title);
        // The window must get the picture at its own 64 by 48 pixels, not at the size it is shown.
        EXPECT_EQ(window->state()->image().size(), QSize(64, 48));
        window->window()->close();
        // Runs the pending deletions of all objects. A window still listed would end the next
        // round's wait at once and be taken for the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(ScreenshotTextWindowController::openWindows().isEmpty());
    }
}

// Moving to another picture while the shown one is decoded at full resolution for an action
// drops the action: nothing is copied, edited or read from a picture no longer on screen.
TEST_F(MacMediaGalleryViewTest, AnActionOnAPictureLeftWhileItWasDecodedDoesNothing)
{
    const QList<MediaGalleryItem> items = {attachment(QStringLiteral("a.png")), attachment(QStringLiteral("b.png"))};
    // Large enough that its full decode is still running when the gallery moves on.
    writeImage(items[0].url->toLocalFile(), Qt::red, {2000, 1500});
    open(items, items[0].id, 0);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const struct {
        MacMediaGalleryAction action;
        const char* name;
    } cases[] = {
        {MacMediaGalleryAction::copy, "copy"},
        {MacMediaGalleryAction::edit, "edit"},
        {MacMediaGalleryAction::textScan, "text scan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->select(0);
        ASSERT_TRUE(shows(Pane::image));
        // A marker set afresh in each round: a copy that went through would replace it.
        clipboard->setText(QStringLiteral("kept"));
        view->perform(c.action);
        // Follows perform with no wait in between, so the action is still pending when its picture
        // is left.
        view->select(1);
        // Decodes run one at a time: the next picture shows after the first one's decode ended.
        ASSERT_TRUE(shows(Pane::image));
        // All three outcomes are checked after each action, so an action that sets off the wrong
        // effect fails too.
        EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
        EXPECT_FALSE(view->pictureActions()->editorSheet());
        EXPECT_TRUE(ScreenshotTextWindowController::openWindows().isEmpty());
    }
}

TEST_F(MacMediaGalleryViewTest, EditOpensTheSheetOnTheCurrentImageAndShowsTheSavedCopyUntilTheItemIsLeft)
{
    const QList<MediaGalleryItem> items = {attachment(QStringLiteral("a.png")), attachment(QStringLiteral("b.png"))};
    open(items, items[0].id, 0);
    ASSERT_TRUE(shows(Pane::image));
    const QString fetched = items[0].url->toLocalFile();
    QFile original(fetched);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Kept to prove at the end that saving an edit leaves the fetched file as it was, byte for
    // byte.
    const QByteArray bytes = original.readAll();
    original.close();

    view->perform(MacMediaGalleryAction::edit);
    ASSERT_TRUE(waitUntil([&] { return view->pictureActions()->editorSheet() != nullptr; }));
    ScreenshotAnnotationDocument* document = view->pictureActions()->editor();
    ASSERT_TRUE(document);
    EXPECT_EQ(view->pictureActions()->editorID(), items[0].id);
    EXPECT_EQ(document->activeTool(), ScreenshotAnnotationTool::pen);
    // The crop starts out as the whole 64 by 48 picture.
    EXPECT_EQ(document->cropRect(), QRectF(0, 0, 64, 48));
    // The viewer's arrows and Esc are off under the sheet.
    EXPECT_FALSE(view->keyboardCapture()->captureEnabled());
    view->perform(MacMediaGalleryAction::edit); // already editing: no second sheet

    document->beginChange();
    // The box runs from (4, 4) to (40, 30), well inside the picture.
    ScreenshotAnnotation box = document->makeAnnotation(ScreenshotAnnotationTool::rectangle, {4, 4});
    box.end = {40, 30};
    document->addAnnotation(box);
    document->commitChange();
    view->pictureActions()->editorSheet()->save();
    // Both conditions are needed: the sheet closing does not show that the copy has been recorded,
    // and the checks below read the copy.
    ASSERT_TRUE(waitUntil([&] { return !view->pictureActions()->editorSheet() && view->viewer().editedURLs().contains(items[0].id); }));
    EXPECT_FALSE(view->pictureActions()->editor());
    EXPECT_FALSE(view->pictureActions()->editorID());
    EXPECT_TRUE(view->keyboardCapture()->captureEnabled());
    const QUrl copy = view->viewer().editedURLs().value(items[0].id);
    EXPECT_EQ(QFileInfo(copy.toLocalFile()).fileName(), MediaViewerImageLoader::temporaryPNGName);
    // The viewer shows the copy; the fetched file, which "下载" offers, is untouched.
    ASSERT_TRUE(shows(Pane::image));
    EXPECT_EQ(view->currentURL(), items[0].url);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), bytes);

    // Leaving the item deletes its copy.
    view->select(1);
    // Checked right after select, so the copy must be deleted within that call rather than at some
    // later cleanup.
    EXPECT_FALSE(QFileInfo::exists(copy.toLocalFile()));

    // A cancelled edit records nothing.
    ASSERT_TRUE(shows(Pane::image));
    view->perform(MacMediaGalleryAction::edit);
    ASSERT_TRUE(waitUntil([&] { return view->pictureActions()->editorSheet() != nullptr; }));
    // A QPointer turns null when the sheet is destroyed. That lets the test tell two moments
    // apart: the actions let go of the sheet at once, and the object itself goes later.
    QPointer<MediaViewerEditor> sheet = view->pictureActions()->editorSheet();
    sheet->cancelButton()->click();
    EXPECT_FALSE(view->pictureActions()->editorSheet());
    EXPECT_TRUE(waitUntil([&] { return !sheet; })); // the sheet goes with its presentation
    EXPECT_FALSE(view->pictureActions()->editor());
    // Empty on both counts: leaving item 0 dropped its entry, and the cancelled edit of item 1
    // added none.
    EXPECT_TRUE(view->viewer().editedURLs().isEmpty());
}

} // namespace
} // namespace tessarin::test
