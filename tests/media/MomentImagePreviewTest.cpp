/*
 * Drives the whole viewer widget as a user would, with keys, swipes and menu actions, and checks
 * what it shows, copies, prints, saves and hands on. Most tests build the viewer with show(),
 * start something, wait with settled() until neither a load nor an action runs, and then read the
 * state, the alert or the files. The save panel and the printer are replaced by lambdas so that no
 * dialog waits for input. Clipboard, text windows and separate viewer windows are shared by the
 * whole process, so the tests close the windows they open.
 */
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Media/MediaViewerActions.h"
#include "Tessarin/Media/MediaViewerEditor.h"
#include "Tessarin/Media/MediaViewerFailure.h"
#include "Tessarin/Media/MediaViewerKeyboardCapture.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Media/MediaViewerWindow.h"
#include "Tessarin/Media/MomentImagePreview.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextState.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextWindowController.h"
#include "tests/media/MediaFiles.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtPrintSupport/QPrinter>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

using MediaKind = MomentPreviewMedia::Kind;

class MomentImagePreviewTest : public ::testing::Test {
protected:
    // The viewer goes first, while the loader that its state uses is still alive. Separate windows
    // are closed after it, as they are listed in a static registry and would otherwise be counted
    // by the next test.
    void TearDown() override
    {
        preview.reset();
        // The controllers are copied to a list because closing a window takes its controller out
        // of the registry, which would upset a loop running over the registry itself.
        const QList<MediaViewerWindow::Controller*> open = MediaViewerWindow::controllers().values();
        for (MediaViewerWindow::Controller* controller : open)
            controller->window()->close();
        // A controller may leave the registry only after its window has been closed and events
        // have run, so its end is waited for.
        waitUntil([] { return MediaViewerWindow::controllers().isEmpty(); });
    }
    MomentPreviewMedia image(const QString& name, QSize size = QSize(60, 40))
    {
        const QString path = folder.filePath(name);
        writeFile(path, pngBytes(colourImage(size)));
        // The file name doubles as the id. That is why the tests compare the selected id with
        // names such as "a.png".
        return {name, QUrl::fromLocalFile(path), MediaKind::image};
    }
    void show(const QList<MomentPreviewMedia>& media, MomentImagePreview::FavoriteAction onFavorite = {},
              MomentImagePreview::ForwardAction onForward = {})
    {
        // The state has to exist before the widget that takes it, so it starts without a parent.
        // setParent() below makes the viewer its owner.
        state = new MediaViewerState(media, std::nullopt, &loader);
        preview = std::make_unique<MomentImagePreview>(state, std::move(onFavorite), std::move(onForward), [this] { ++closes; });
        state->setParent(preview.get());
        preview->resize(840, 640);
        // Really shown and activated, since isVisible() is false for the children of a hidden
        // window and key handling may depend on the active one.
        preview->show();
        QApplication::setActiveWindow(preview.get());
    }
    // An action can start a load and a load can end while an action goes on, so both flags have to
    // be down.
    bool settled() { return waitUntil([&] { return !state->loading() && !state->busy(); }); }
    QStringList scratchFolders() const
    {
        // Lists the folders of temporary copies that still exist. It is also empty when the
        // scratch folder was never made, so a test without copies needs no special case.
        return QDir(loader.temporaryDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    TempFolder folder;
    MediaViewerImageLoader loader{folder.filePath(QStringLiteral("scratch"))};
    // Owned by the viewer once show() has run, so it must not be used after the preview is reset.
    MediaViewerState* state = nullptr;
    std::unique_ptr<MomentImagePreview> preview;
    // Counts the calls of the close callback, to tell one request to close from none or from two.
    int closes = 0;
};

TEST_F(MomentImagePreviewTest, AnEmptyViewerShowsThePlaceholderWithNothingToStepOrZoom)
{
    show({});
    EXPECT_EQ(preview->titleLabel()->text(), QStringLiteral("图片与视频"));
    // With no medium there is no position to give, so the label is hidden and does not read "0 /
    // 0".
    EXPECT_FALSE(preview->positionLabel()->isVisible());
    EXPECT_FALSE(preview->zoomControls()->isVisible());
    EXPECT_FALSE(preview->previousButton()->isEnabled());
    EXPECT_FALSE(preview->nextButton()->isEnabled());
    EXPECT_EQ(preview->shownPage(), preview->emptyPage());
    EXPECT_EQ(preview->actions()->actionTitles(), QStringList());
}

TEST_F(MomentImagePreviewTest, ArrowsKeysAndSwipesStepThroughTheMediaWithinTheEnds)
{
    show({image(QStringLiteral("a.png")), image(QStringLiteral("b.png"))});
    ASSERT_TRUE(settled());
    EXPECT_EQ(preview->shownPage(), preview->imagePage());
    EXPECT_EQ(preview->titleLabel()->text(), QStringLiteral("图片"));
    EXPECT_EQ(preview->positionLabel()->text(), QStringLiteral("1 / 2"));
    EXPECT_FALSE(preview->previousButton()->isEnabled());
    EXPECT_TRUE(preview->nextButton()->isEnabled());
    // A small picture is not blown up to fit.
    EXPECT_EQ(preview->imageDisplaySize(), QSize(60, 40));

    struct Swipe {
        QPointF translation;
        QString selected;
    };
    // The rows run in order and each starts from the selection the row before it left. A shift of
    // 55 is too short and 56 is enough. For (-60, 60) the sideways part does not exceed the
    // vertical one, so it is no swipe to the side. Leftwards goes forward, rightwards goes back.
    const Swipe swipes[] = {
        {{-55, 0}, QStringLiteral("a.png")},
        {{-60, 60}, QStringLiteral("a.png")},
        {{-56, 10}, QStringLiteral("b.png")},
        {{-200, 0}, QStringLiteral("b.png")}, // no wrap-around
        {{80, -5}, QStringLiteral("a.png")},
    };
    for (const Swipe& swipe : swipes) {
        preview->handleSwipe(swipe.translation);
        EXPECT_EQ(state->selection().selectedID, swipe.selected);
    }

    // The last swipe ended on "a.png", so there is room to move right and staying there is due to
    // the Control key. Shift does not block the arrow.
    QTest::keyClick(preview.get(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(state->selection().selectedID, QStringLiteral("a.png"));
    QTest::keyClick(preview.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(state->selection().selectedID, QStringLiteral("b.png"));
    EXPECT_EQ(preview->positionLabel()->text(), QStringLiteral("2 / 2"));
    EXPECT_FALSE(preview->nextButton()->isEnabled());
    QTest::keyClick(preview.get(), Qt::Key_Left);
    EXPECT_EQ(state->selection().selectedID, QStringLiteral("a.png"));
    // With the capture switched off the same key has no effect, although a next medium exists.
    // This is what keeps arrows from changing the picture underneath an open editor.
    preview->keyboardCapture()->setCaptureEnabled(false);
    QTest::keyClick(preview.get(), Qt::Key_Right);
    EXPECT_EQ(state->selection().selectedID, QStringLiteral("a.png"));
    preview->keyboardCapture()->setCaptureEnabled(true);

    // Escape does two things: it calls the close callback once and lets the state drop its
    // picture.
    QTest::keyClick(preview.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(state->image());
}

TEST_F(MomentImagePreviewTest, ActionsOfferedFollowTheMediumAndTheCallbacks)
{
    // A favourite callback is given and a forward callback is not. The expected titles therefore
    // contain the first action and nothing for the second.
    show({image(QStringLiteral("a.png")), {QStringLiteral("v"), QUrl::fromLocalFile(folder.filePath(QStringLiteral("v.webm"))), MediaKind::video}},
         [](QUrl) -> QCoro::Task<bool> { co_return true; });
    // Read before waiting for the load, so the titles must follow from the medium's kind and the
    // callbacks, not from a decoded picture.
    EXPECT_EQ(preview->actions()->actionTitles(), (QStringList{QStringLiteral("编辑"), QStringLiteral("翻译"), QStringLiteral("提取文字"),
                                                    QStringLiteral("-"), QStringLiteral("保存…"), QStringLiteral("复制图片"),
                                                    QStringLiteral("打印…"), QStringLiteral("收藏"), QStringLiteral("-"),
                                                    QStringLiteral("用默认查看器打开")}));
    ASSERT_TRUE(settled());
    state->move(1);
    EXPECT_EQ(preview->titleLabel()->text(), QStringLiteral("视频"));
    EXPECT_FALSE(preview->zoomControls()->isVisible());
    // The picture tools vanish for a video and the copy action changes its name. Saving and the
    // favourite stay, as they work on the file.
    EXPECT_EQ(preview->actions()->actionTitles(), (QStringList{QStringLiteral("保存…"), QStringLiteral("复制视频文件"), QStringLiteral("收藏")}));
}

TEST_F(MomentImagePreviewTest, EditOpensTheSheetOnTheTurnedPictureAndTheSavedCopyTakesItsPlace)
{
    const MomentPreviewMedia picture = image(QStringLiteral("a.png"));
    show({picture, image(QStringLiteral("b.png"))});
    ASSERT_TRUE(settled());
    // A turn before the edit makes the picture's origin visible: the file is 60 x 40, and the
    // editor has to receive 40 x 60.
    state->rotateClockwise();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(preview->actions()->triggerAction(QStringLiteral("编辑")));
    // The sheet opens after the picture has been decoded at full resolution, some time after the
    // action was triggered. Its pointer is the thing to wait for.
    ASSERT_TRUE(waitUntil([&] { return preview->actions()->editorSheet() != nullptr; }));
    EXPECT_FALSE(state->busy());
    ScreenshotAnnotationDocument* document = preview->actions()->editor();
    EXPECT_EQ(preview->actions()->editorID(), picture.id);
    EXPECT_EQ(document->sourceImage().size(), QSize(40, 60)); // turned as shown
    EXPECT_EQ(document->activeTool(), ScreenshotAnnotationTool::pen);
    // While the sheet is open the viewer must not take the arrows and Escape for itself, or a key
    // meant for the editor would move or close the viewer.
    EXPECT_FALSE(preview->keyboardCapture()->captureEnabled());

    preview->actions()->editorSheet()->save();
    // Saving writes a file in the background, so the sheet's end and the recorded copy are awaited
    // together.
    ASSERT_TRUE(waitUntil([&] { return !preview->actions()->editorSheet() && state->editedURLs().contains(picture.id); }));
    EXPECT_FALSE(preview->actions()->editor());
    EXPECT_TRUE(preview->keyboardCapture()->captureEnabled());
    // Shown upright from the copy, the turn being part of its pixels; the medium's file stays.
    EXPECT_EQ(state->turns(), 0);
    ASSERT_TRUE(settled());
    EXPECT_EQ(state->image()->sourceSize, QSizeF(40, 60));
    // Read straight from disk: the medium's own file still has its 60 x 40 pixels, so the edit
    // went to a copy.
    EXPECT_EQ(QImage(picture.url.toLocalFile()).size(), QSize(60, 40));

    // Cancelled: nothing recorded, the earlier copy stays.
    const QUrl copy = state->editedURLs().value(picture.id);
    ASSERT_TRUE(preview->actions()->triggerAction(QStringLiteral("编辑")));
    ASSERT_TRUE(waitUntil([&] { return preview->actions()->editorSheet() != nullptr; }));
    // Sent to the sheet, not to the viewer. It closes without any waiting, as there is nothing to
    // write.
    QTest::keyClick(preview->actions()->editorSheet(), Qt::Key_Escape);
    EXPECT_FALSE(preview->actions()->editorSheet());
    EXPECT_EQ(state->editedURLs().value(picture.id), copy);
}

TEST_F(MomentImagePreviewTest, EditOnAPictureTooLargeToDecodeFullyShowsTheAlertAndNoSheet)
{
    const QString path = folder.filePath(QStringLiteral("huge.png"));
    // 24,006,000 pixels pass the preview limit but not the one for full resolution, and editing
    // needs full resolution. The preview itself fails as unreadable because only a header is
    // there, so the alert's text must come from the action.
    writeFile(path, pngHeaderOnly(6000, 4001));
    show({{QStringLiteral("huge"), QUrl::fromLocalFile(path), MediaKind::image}});
    ASSERT_TRUE(settled());
    ASSERT_TRUE(preview->actions()->triggerAction(QStringLiteral("编辑")));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(preview->actions()->actionError());
    EXPECT_EQ(preview->actions()->actionError()->text(), MediaViewerFailure(MediaViewerFailure::Kind::tooLarge).description());
    // Neither the sheet nor its document may be left half open after the failure.
    EXPECT_FALSE(preview->actions()->editorSheet());
    EXPECT_FALSE(preview->actions()->editor());
}

TEST_F(MomentImagePreviewTest, CopyPutsExactlyOneObjectOnThePasteboard)
{
    const MomentPreviewMedia picture = image(QStringLiteral("a.png"));
    // This file is never written. Copying a video puts its URL on the clipboard and does not read
    // the content.
    const MomentPreviewMedia video{QStringLiteral("v"), QUrl::fromLocalFile(folder.filePath(QStringLiteral("v.webm"))), MediaKind::video};
    show({picture, video});
    ASSERT_TRUE(settled());
    state->rotateClockwise();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(preview->actions()->triggerAction(QStringLiteral("复制图片")));
    ASSERT_TRUE(settled());
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->hasImage());
    // A picture and a URL together would let the receiving program choose, and it might paste the
    // unturned file. So the picture travels alone.
    EXPECT_FALSE(copied->hasUrls());
    EXPECT_EQ(qvariant_cast<QImage>(copied->imageData()).size(), QSize(40, 60)); // turned as shown
    EXPECT_EQ(state->status(), QStringLiteral("已复制"));
    EXPECT_EQ(preview->statusLabel()->text(), QStringLiteral("已复制"));

    state->move(1);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(preview->actions()->triggerAction(QStringLiteral("复制视频文件")));
    ASSERT_TRUE(settled());
    // Fetched again because the clipboard has new content, and the pointer from before must not be
    // relied on once that happened.
    copied = QGuiApplication::clipboard()->mimeData();
    // The list has exactly one entry, the medium's own URL, and the picture copied earlier is
    // gone.
    EXPECT_EQ(copied->urls(), QList<QUrl>{video.url});
    EXPECT_FALSE(copied->hasImage());
}

TEST_F(MomentImagePreviewTest, TranslateAndExtractTextOpenATextWindowOnThePictureAsShown)
{
    show({image(QStringLiteral("a.png"))});
    ASSERT_TRUE(settled());
    state->rotateClockwise();
    ASSERT_TRUE(settled());
    const struct {
        QString action;
        QString windowTitle;
    } cases[] = {
        {QStringLiteral("提取文字"), QStringLiteral("提取文字")},
        {QStringLiteral("翻译"), QStringLiteral("截图翻译")},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(preview->actions()->triggerAction(c.action));
        // The window opens once the picture is decoded. The wait for settled() that follows lets
        // the action itself finish, so that the status is read in its final form.
        ASSERT_TRUE(waitUntil([] { return !ScreenshotTextWindowController::openWindows().isEmpty(); }));
        ASSERT_TRUE(settled());
        ScreenshotTextWindowController* window = ScreenshotTextWindowController::openWindows().constFirst();
        EXPECT_EQ(window->window()->windowTitle(), c.windowTitle);
        EXPECT_EQ(window->state()->image().size(), QSize(40, 60)); // turned as shown
        EXPECT_FALSE(state->status());
        window->window()->close();
        // The controller is removed by a deferred delete, which a plain pass through the event
        // queue need not carry out here. Sending those events by hand empties the list before the
        // next round looks for its own window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(ScreenshotTextWindowController::openWindows().isEmpty());
    }
}

TEST_F(MomentImagePreviewTest, PrintRendersThePictureAsShownIntoThePrinter)
{
    show({image(QStringLiteral("a.png"), QSize(300, 200))});
    ASSERT_TRUE(settled());
    state->rotateClockwise();
    ASSERT_TRUE(settled());
    const QString pdf = folder.filePath(QStringLiteral("printed.pdf"));
    // Filled in by the lambda below. It stays an invalid size if the printer is not reached, so
    // the later comparison would fail.
    QSize printed;
    // Stands in for the print dialog and draws into a PDF file. The lambda refers to locals of
    // this test, so the action has to be over, as settled() ensures, before the body returns.
    preview->actions()->setPrinter([&](QWidget*, const QImage& picture) {
        printed = picture.size();
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return MediaViewerActions::renderForPrint(picture, printer);
    });
    ASSERT_TRUE(preview->actions()->triggerAction(QStringLiteral("打印…")));
    ASSERT_TRUE(settled());
    // The file is 300 x 200 and was turned once, so the printer gets 200 x 300.
    EXPECT_EQ(printed, QSize(200, 300));
    const QByteArray document = readFile(pdf);
    EXPECT_TRUE(document.startsWith("%PDF"));
    EXPECT_TRUE(document.contains("/Image")); // the picture went onto the page
    // Printing leaves no notice in the viewer, unlike copying and saving, and success raises no
    // alert either.
    EXPECT_FALSE(state->status());
    EXPECT_FALSE(preview->actions()->actionError());
}

TEST_F(MomentImagePreviewTest, PrintAndTextOnAPictureTooLargeToDecodeShowTheAlertAndReachNoPrinter)
{
    const QString path = folder.filePath(QStringLiteral("huge.png"));
    writeFile(path, pngHeaderOnly(6000, 4001));
    show({{QStringLiteral("huge"), QUrl::fromLocalFile(path), MediaKind::image}});
    ASSERT_TRUE(settled());
    bool printed = false;
    // The assignment is also the return value: it notes the call and reports success, so a printer
    // reached by mistake would raise no alert of its own.
    preview->actions()->setPrinter([&](QWidget*, const QImage&) { return printed = true; });
    for (const QString& action : {QStringLiteral("打印…"), QStringLiteral("提取文字")}) {
        ASSERT_TRUE(preview->actions()->triggerAction(action));
        ASSERT_TRUE(settled());
        ASSERT_TRUE(preview->actions()->actionError()) << action.toStdString();
        EXPECT_EQ(preview->actions()->actionError()->text(), MediaViewerFailure(MediaViewerFailure::Kind::tooLarge).description());
        // The alert is closed and its deferred delete carried out within the loop. Otherwise the
        // second action could be judged by the alert of the first.
        preview->actions()->actionError()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(printed);
    EXPECT_TRUE(ScreenshotTextWindowController::openWindows().isEmpty());
}

TEST_F(MomentImagePreviewTest, ItsIconsFollowASwitchOfAppearanceWhileItIsOpen)
{
    const AppearanceRestore restore;
    const QList<MomentPreviewMedia> media{image(QStringLiteral("a.png"))};
    // The toolbar's icons and those of its menu.
    const auto icons = [](MomentImagePreview& viewer) {
        // Each icon is drawn to an image and paired with a name. The pixels are what gets
        // compared, and the name serves the failure message.
        QList<std::pair<QString, QImage>> shown;
        for (QToolButton* button : viewer.findChildren<QToolButton*>())
            if (!button->icon().isNull())
                shown.append({button->accessibleName(), button->icon().pixmap(button->iconSize()).toImage()});
        // Menu entries have no icon size of their own to ask for, so a fixed size is used for both
        // viewers.
        for (QAction* action : viewer.moreButton()->menu()->actions())
            if (!action->isSeparator())
                shown.append({action->text(), action->icon().pixmap(15, 15).toImage()});
        return shown;
    };
    // Shown with its picture and its menu filled, as when the menu opens.
    const auto open = [&](MomentImagePreview& viewer, MediaViewerState* viewerState) {
        viewerState->setParent(&viewer);
        viewer.show();
        EXPECT_TRUE(waitUntil([&] { return !viewerState->loading(); }));
        // The signal is sent by hand, which runs the menu's preparation without putting a popup on
        // the screen.
        emit viewer.moreButton()->menu()->aboutToShow();
    };
    // One viewer lives through the switch and a second is built after it. The second shows how the
    // icons should look, so no stored pictures are needed. Both directions are tried, since a
    // viewer might follow one and miss the other.
    for (const auto& [from, to] : {std::pair{Appearance::light, Appearance::dark}, {Appearance::dark, Appearance::light}}) {
        switchAppearance(from);
        auto* switchedState = new MediaViewerState(media, std::nullopt, &loader);
        MomentImagePreview switched(switchedState, {}, {}, {});
        open(switched, switchedState);
        switchAppearance(to);
        auto* madeState = new MediaViewerState(media, std::nullopt, &loader);
        MomentImagePreview made(madeState, {}, {}, {});
        open(made, madeState);
        const QList<std::pair<QString, QImage>> switchedIcons = icons(switched);
        const QList<std::pair<QString, QImage>> madeIcons = icons(made);
        // Checked before the loop because the two lists are compared by index. The check for an
        // empty list keeps the test from passing with nothing compared.
        ASSERT_EQ(switchedIcons.size(), madeIcons.size());
        ASSERT_FALSE(madeIcons.isEmpty());
        for (qsizetype i = 0; i < madeIcons.size(); ++i)
            EXPECT_EQ(switchedIcons[i].second, madeIcons[i].second)
                << madeIcons[i].first.toStdString() << " after a switch to " << (to == Appearance::dark ? "dark" : "light");
    }
}

TEST(MediaViewerActionsPrintTarget, APictureIsScaledToFitThePageAndCentred)
{
    // The scale is the smaller of the two side ratios, and the rest is split evenly. 4000 x 1000
    // on 800 x 1000 is scaled by 0.2 to 800 x 200, with (1000 - 200) / 2 = 400 above it. 50 x 100
    // grows tenfold to 500 x 1000, with 150 to its left. On the page starting at (10, 20), 100 x
    // 100 doubles and its left edge is 10 + 50 = 60. A side of zero gives an empty rectangle.
    const struct {
        QSize image;
        QRect page;
        QRect target;
    } cases[] = {
        {{4000, 1000}, {0, 0, 800, 1000}, {0, 400, 800, 200}},     // larger than the page
        {{50, 100}, {0, 0, 800, 1000}, {150, 0, 500, 1000}},       // smaller: enlarged to fit
        {{100, 100}, {10, 20, 300, 200}, {60, 20, 200, 200}},      // the page's offset is kept
        {{0, 100}, {0, 0, 800, 1000}, {}},                         // nothing to draw
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaViewerActions::printTarget(c.image, c.page), c.target) << c.image.width() << "x" << c.image.height();
}

TEST(MediaViewerActionsPrintDialog, AParentGoneWhileTheDialogIsOpenEndsThePrintWithoutACrash)
{
    // Made with new and not deleted here: the posted deleteLater() destroys it during the dialog.
    // On the stack it would be destroyed a second time.
    auto* parent = new QWidget;
    parent->show();
    // Once the dialog's own loop runs, its window goes, as when the viewer is closed from elsewhere.
    QTimer::singleShot(0, parent, [parent] { parent->deleteLater(); });
    // The answer is false, the same as for a print that did not take place. The call must return
    // without touching the parent again.
    EXPECT_FALSE(MediaViewerActions::printImage(colourImage(QSize(20, 10)), parent));
}

TEST_F(MomentImagePreviewTest, SaveCopiesTheFileUnlessTurnedAndNeverOverAMedium)
{
    const MomentPreviewMedia picture = image(QStringLiteral("a.png"));
    show({picture});
    ASSERT_TRUE(settled());
    QString suggested;
    // What the save panel will answer. The lambda refers to it, so the test changes the answer
    // between two saves, and no value stands for a cancelled panel.
    std::optional<QUrl> destination;
    preview->actions()->setSavePanel([&](QWidget*, const QString& name) {
        suggested = name;
        return destination;
    });

    // Cancelled: no notice, no alert.
    ASSERT_TRUE(preview->actions()->triggerAction(QStringLiteral("保存…")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(suggested, QStringLiteral("a.png"));
    EXPECT_FALSE(state->status());
    EXPECT_FALSE(preview->actions()->actionError());

    destination = QUrl::fromLocalFile(folder.filePath(QStringLiteral("saved.png")));
    ASSERT_TRUE(preview->actions()->triggerAction(QStringLiteral("保存…")));
    ASSERT_TRUE(settled());
    // Byte for byte the same file, which a newly encoded PNG need not be. An unturned picture is
    // copied, not written anew.
    EXPECT_EQ(readFile(folder.filePath(QStringLiteral("saved.png"))), readFile(picture.url.toLocalFile()));
    EXPECT_EQ(state->status(), QStringLiteral("已保存"));

    // After a turn the file no longer matches what is shown, so saving has to encode a new PNG.
    // That is also why a general name is suggested below in place of the file's own.
    state->rotateClockwise();
    ASSERT_TRUE(settled());
    // The worst choice a user can make: the very file being viewed. The save must be refused, and
    // the content is read beforehand so that it can be compared.
    destination = picture.url;
    const QByteArray original = readFile(picture.url.toLocalFile());
    ASSERT_TRUE(preview->actions()->triggerAction(QStringLiteral("保存…")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(suggested, QStringLiteral("图片.png"));
    ASSERT_TRUE(preview->actions()->actionError());
    EXPECT_EQ(preview->actions()->actionError()->windowTitle(), QStringLiteral("操作未完成"));
    EXPECT_EQ(preview->actions()->actionError()->text(), MediaViewerFailure(MediaViewerFailure::Kind::sourceOverwrite).description());
    EXPECT_EQ(readFile(picture.url.toLocalFile()), original);
    // The notice of the earlier save must not stand beside an alert that says the opposite.
    EXPECT_FALSE(state->status());
}

TEST_F(MomentImagePreviewTest, FavoriteHandsOverACopyAndRemovesItAfterwards)
{
    QList<QUrl> handed;
    bool answer = false;
    // The captured variables are reached through the stored callback and are not copied into the
    // coroutine. Both locals and the callback have to last until the action has ended.
    show({image(QStringLiteral("a.png"))}, [&](QUrl url) -> QCoro::Task<bool> {
        handed.append(url);
        // The copy has to be there while the callback runs. It may be deleted once the callback
        // has answered.
        EXPECT_TRUE(QFileInfo::exists(url.toLocalFile()));
        co_return answer;
    });
    ASSERT_TRUE(settled());
    for (const bool stored : {false, true}) {
        answer = stored;
        ASSERT_TRUE(preview->actions()->triggerAction(QStringLiteral("收藏")));
        ASSERT_TRUE(settled());
        // An answer of false is shown as a status text and raises no alert. The user sees the same
        // place change for both results.
        EXPECT_EQ(state->status(), stored ? QStringLiteral("已收藏") : QStringLiteral("收藏失败，请重试"));
        ASSERT_FALSE(handed.isEmpty());
        EXPECT_EQ(QFileInfo(handed.last().toLocalFile()).fileName(), QStringLiteral("a.png"));
        EXPECT_FALSE(preview->actions()->actionError());
    }
    // Two copies were made, one for the refused and one for the accepted favourite. Neither folder
    // is left, so removal does not hang on the answer.
    EXPECT_EQ(scratchFolders(), QStringList());
}

TEST_F(MomentImagePreviewTest, AFailedLoadShowsItsTextAndRetryLoadsAgain)
{
    writeFile(folder.filePath(QStringLiteral("broken.png")), "no picture");
    show({{QStringLiteral("x"), QUrl::fromLocalFile(folder.filePath(QStringLiteral("broken.png"))), MediaKind::image}});
    ASSERT_TRUE(settled());
    EXPECT_EQ(preview->shownPage(), preview->errorPage());
    EXPECT_EQ(preview->errorLabel()->text(), QStringLiteral("无法读取这张图片。"));
    // The file is repaired under the same path. The second load can succeed only by reading the
    // file again, not by reusing the earlier failure.
    writeFile(folder.filePath(QStringLiteral("broken.png")), pngBytes(colourImage(QSize(10, 10))));
    state->loadSelectedMedia();
    ASSERT_TRUE(settled());
    // The page has to change back as well: a picture loaded behind the error page would be of no
    // use.
    EXPECT_EQ(preview->shownPage(), preview->imagePage());
}

TEST_F(MomentImagePreviewTest, ASeparateWindowShowsACopyAndDeletesOnlyItsOwnCopyWhenClosed)
{
    show({image(QStringLiteral("a.png"))});
    ASSERT_TRUE(settled());
    // Opened twice on the same medium, so that each window gets its own copy and the closing of
    // one can be checked against the other. The second call waits for the first, since a busy
    // viewer ignores actions.
    preview->actions()->openInSeparateWindow();
    ASSERT_TRUE(settled());
    preview->actions()->openInSeparateWindow();
    ASSERT_TRUE(settled());
    ASSERT_EQ(MediaViewerWindow::controllers().size(), 2);
    QList<MediaViewerWindow::Controller*> windows = MediaViewerWindow::controllers().values();
    for (MediaViewerWindow::Controller* controller : windows) {
        // 900 × 660, as far as the screen has room for it.
        EXPECT_EQ(controller->window()->size(),
                  QSize(900, 660).boundedTo(controller->window()->screen()->availableGeometry().size()));
        EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("图片与视频"));
        // The window owns the URL of its copy and not that of the medium, and this list is what it
        // may delete when it closes.
        ASSERT_EQ(controller->ownedURLs().size(), 1);
        EXPECT_EQ(QFileInfo(controller->ownedURLs().first().toLocalFile()).fileName(), QStringLiteral("a.png"));
    }
    EXPECT_EQ(scratchFolders().size(), 2);
    MediaViewerState* first = windows.first()->viewerState();
    // The first window is closed after it has shown its picture, so the test covers a window in
    // normal use and not one that is still loading.
    ASSERT_TRUE(waitUntil([&] { return first->image().has_value(); }));
    // Taken before the close, while both controllers still exist.
    const QUrl kept = windows.last()->ownedURLs().first();
    windows.first()->window()->close();
    ASSERT_TRUE(waitUntil([] { return MediaViewerWindow::controllers().size() == 1; }));
    EXPECT_EQ(scratchFolders().size(), 1);
    // The count alone could hide the wrong folder being deleted, so the copy of the window still
    // open is checked by its path.
    EXPECT_TRUE(QFileInfo::exists(kept.toLocalFile()));
    // The viewer it came from is still open.
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(state->image());
}

TEST_F(MomentImagePreviewTest, ClosingWhileAnActionRunsShowsNoAlertAndLeavesNoCopy)
{
    show({image(QStringLiteral("a.png"))}, [](QUrl) -> QCoro::Task<bool> { co_return true; });
    ASSERT_TRUE(settled());
    // Returns while the export is still under way, which the busy check right after it confirms.
    // The close below then falls into the middle of the action.
    preview->actions()->openInSeparateWindow();
    EXPECT_TRUE(state->busy());
    preview->actions()->triggerAction(QStringLiteral("收藏")); // ignored while busy
    preview->close();
    EXPECT_EQ(closes, 1);
    ASSERT_TRUE(waitUntil([&] { return !state->busy(); }));
    try {
        // An idle state does not prove that the export is over. This request, which is expected to
        // fail, returns after it, so the checks below see the final files.
        runTask(loader.loadImage(QUrl(), false, 0)); // behind the export on the loader's queue
    } catch (...) {
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(MediaViewerWindow::controllers().isEmpty());
    EXPECT_FALSE(preview->actions()->actionError());
    // Also covers a copy that was completed after the viewer had closed: with no window to own it,
    // its folder has to be removed by the action itself.
    EXPECT_EQ(scratchFolders(), QStringList());
}

} // namespace
} // namespace tessarin::test
