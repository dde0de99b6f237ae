/*
 * Checks the viewer's list of media with its selection, and the state object that loads the
 * selected medium and keeps zoom, turns, status text and edited copies. Loads run asynchronously:
 * a test starts one, waits with settled() until loading() is false, and then reads the picture,
 * the player or the error message. Signal spies count loads where the point is that nothing was
 * loaded again. Temporary copies come from the same loader that the state uses, so their deletion
 * can be seen on disk.
 */
#include "Tessarin/Media/MediaViewerFailure.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "tests/media/MediaFiles.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tests/support/SampleVideo.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

using MediaKind = MomentPreviewMedia::Kind;

// Without a URL the medium is good enough for the selection tests, which look at ids and kinds and
// open no file.
MomentPreviewMedia medium(const QString& id, const QUrl& url = {}, MediaKind kind = MediaKind::image)
{
    return {id, url, kind};
}

TEST(MediaViewerSelectionTest, KeepsTheFirstOfEachIdAndFallsBackToTheFirstMedium)
{
    // The third entry repeats the id "a" with another URL and another kind. That difference makes
    // it possible to tell which of the two was kept.
    const QList<MomentPreviewMedia> repeated{medium(QStringLiteral("a")), medium(QStringLiteral("b")),
                                             {QStringLiteral("a"), QUrl(QStringLiteral("file:///other")), MediaKind::video}};
    struct Case {
        QList<MomentPreviewMedia> media;
        std::optional<QString> asked;
        qsizetype count;
        std::optional<QString> selected;
    };
    // In the first three rows three entries shrink to two. An id that is not in the list is
    // treated like no id at all and selects the first medium, while an empty list ignores the wish
    // and selects nothing.
    const Case cases[] = {
        {repeated, QStringLiteral("b"), 2, QStringLiteral("b")},
        {repeated, QStringLiteral("missing"), 2, QStringLiteral("a")},
        {repeated, std::nullopt, 2, QStringLiteral("a")},
        {{}, QStringLiteral("a"), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const MediaViewerSelection selection(c.media, c.asked);
        EXPECT_EQ(selection.media.size(), c.count);
        EXPECT_EQ(selection.selectedID, c.selected);
    }
    // Had the later duplicate won, the kind would be video.
    EXPECT_EQ(MediaViewerSelection(repeated, std::nullopt).media.first().kind, MediaKind::image);
}

TEST(MediaViewerSelectionTest, MovesWithinTheListWithoutWrapping)
{
    MediaViewerSelection selection({medium(QStringLiteral("a")), medium(QStringLiteral("b"))}, QStringLiteral("b"));
    EXPECT_FALSE(selection.hasNext());
    // The selection starts on the last of two media, so a step forward leaves it in place instead
    // of going round to "a". The step back from the first medium further down behaves the same
    // way.
    selection.move(1);
    EXPECT_EQ(selection.selectedID, QStringLiteral("b"));
    selection.move(-1);
    EXPECT_EQ(selection.selectedIndex(), 0);
    EXPECT_TRUE(selection.hasNext());
    selection.move(-1);
    EXPECT_EQ(selection.selectedID, QStringLiteral("a"));
    // Moving in an empty list must neither fail nor invent a selection, as there is no index to
    // start from.
    MediaViewerSelection empty;
    empty.move(1);
    EXPECT_FALSE(empty.selectedMedia());
    EXPECT_FALSE(empty.hasNext());
}

class MediaViewerStateTest : public ::testing::Test {
protected:
    // The default sides differ, so that a quarter turn shows up in the size: 40 x 20 turns into 20
    // x 40.
    QUrl picture(const QString& name, QSize size = QSize(40, 20))
    {
        const QString path = folder.filePath(name);
        writeFile(path, pngBytes(colourImage(size)));
        return QUrl::fromLocalFile(path);
    }
    std::unique_ptr<MediaViewerState> makeState(const QList<MomentPreviewMedia>& media, std::optional<QString> selected = std::nullopt)
    {
        // The state is handed a plain pointer to the fixture's loader. Tests keep the state in a
        // local variable, so it is gone before the fixture's members are destroyed.
        return std::make_unique<MediaViewerState>(media, selected, &loader);
    }
    // Waits for the load that is running to end, in a picture, a player or a message.
    static bool settled(const MediaViewerState& state)
    {
        // This is true at once when no load was started. Tests that need to know a load began
        // therefore check loading() before they wait.
        return waitUntil([&] { return !state.loading(); });
    }
    // Lets every decode queued so far finish and report back.
    void drainLoader()
    {
        try {
            // The empty URL fails without any work, and the failure is expected and swallowed.
            // What counts is that the request waits its turn behind the earlier ones, so its end
            // marks theirs.
            runTask(loader.loadImage(QUrl(), false, 0));
        } catch (...) {
        }
        // A finished decode may still have its report waiting in the event queue. Without this
        // step a late result would arrive after the assertions and go unnoticed.
        QCoreApplication::processEvents();
    }

    // Declared before the loader, whose initialiser reads the folder's path.
    TempFolder folder;
    MediaViewerImageLoader loader{folder.filePath(QStringLiteral("scratch"))};
};

TEST_F(MediaViewerStateTest, AnEmptyViewerLoadsNothingAndHasNoPictureForActions)
{
    auto state = makeState({});
    state->loadSelectedMedia();
    EXPECT_FALSE(state->loading());
    EXPECT_FALSE(state->isImageSelected());
    try {
        // Asking for the picture without a selected medium fails through the task, as an
        // exception, and not with an empty picture.
        runTask(state->fullResolutionImage());
        ADD_FAILURE() << "decoded";
    } catch (const MediaViewerFailure& failure) {
        EXPECT_EQ(failure.kind(), MediaViewerFailure::Kind::unavailable);
    }
}

TEST_F(MediaViewerStateTest, MovingLoadsTheNextMediumAndResetsTheViewButNotPastTheEnds)
{
    auto state = makeState({medium(QStringLiteral("a"), picture(QStringLiteral("a.png"))),
                            medium(QStringLiteral("b"), picture(QStringLiteral("b.png"), QSize(10, 30)))});
    state->loadSelectedMedia();
    EXPECT_TRUE(state->loading());
    ASSERT_TRUE(settled(*state));
    ASSERT_TRUE(state->image());
    EXPECT_EQ(state->image()->sourceSize, QSizeF(40, 20));
    // The turn and the status text below are set up so that the later move has something to reset.
    // Without them, zero turns and no status would prove nothing.
    state->rotateClockwise();
    ASSERT_TRUE(settled(*state));
    state->setStatus(QStringLiteral("已保存"));

    // The spies are created after the first loads have settled, so their counts start from zero
    // for the moves.
    QSignalSpy loads(state.get(), &MediaViewerState::loadingChanged);
    QSignalSpy selections(state.get(), &MediaViewerState::selectionChanged);
    state->move(-1);
    EXPECT_EQ(loads.count(), 0);
    EXPECT_EQ(selections.count(), 1); // told even when nothing moved
    state->move(1);
    EXPECT_EQ(state->selection().selectedID, QStringLiteral("b"));
    EXPECT_EQ(state->turns(), 0);
    EXPECT_FALSE(state->status());
    ASSERT_TRUE(settled(*state));
    EXPECT_EQ(state->image()->sourceSize, QSizeF(10, 30));
    // Cleared because the move to "b" was itself a load. The next step runs against the end of the
    // list and must add none.
    loads.clear();
    state->move(1);
    EXPECT_EQ(loads.count(), 0);

    // Nothing moves while an action runs.
    state->setBusy(true);
    state->move(-1);
    EXPECT_EQ(state->selection().selectedID, QStringLiteral("b"));
}

TEST_F(MediaViewerStateTest, ZoomStaysInItsRangeAndDecodesFullResolutionOnceAboveOne)
{
    auto state = makeState({medium(QStringLiteral("a"), picture(QStringLiteral("a.png")))});
    state->loadSelectedMedia();
    ASSERT_TRUE(settled(*state));
    EXPECT_FALSE(state->fullResolutionLoaded());

    // Six steps give about 0.262 and a seventh would give about 0.210, so the last step is cut off
    // at the lower bound of 0.25.
    for (int step = 0; step < 7; ++step)
        state->zoomBy(0.8);
    EXPECT_DOUBLE_EQ(state->zoom(), 0.25);
    EXPECT_TRUE(state->image()); // zooming out decodes nothing
    // Brings the zoom back to 1.0. From 0.25 the next step of 1.25 would reach just 0.3125 and
    // would not call for full resolution.
    state->fitToWindow();
    ASSERT_TRUE(settled(*state));

    state->zoomBy(1.25);
    // The first step above 1.0 clears the picture and decodes again at full resolution.
    EXPECT_FALSE(state->image());
    EXPECT_TRUE(state->loading());
    ASSERT_TRUE(settled(*state));
    EXPECT_TRUE(state->fullResolutionLoaded());
    QSignalSpy loads(state.get(), &MediaViewerState::loadingChanged);
    // The zoom already stands at 1.25. Eight more steps give about 7.45, the ninth would give 9.31
    // and is held at 8.0, and the rest change nothing.
    for (int step = 0; step < 12; ++step)
        state->zoomBy(1.25);
    EXPECT_DOUBLE_EQ(state->zoom(), 8.0);
    // Full resolution is decoded once. Further steps scale the picture that is already there.
    EXPECT_EQ(loads.count(), 0);

    // Actual pixels also means a zoom of 1.0, the same number as the fitted view, so the separate
    // flag tells the two apart. It still needs the full-resolution picture, which the zoom value
    // alone would not ask for.
    state->showActualPixels();
    EXPECT_TRUE(state->actualPixels());
    EXPECT_DOUBLE_EQ(state->zoom(), 1.0);
    ASSERT_TRUE(settled(*state));
    EXPECT_TRUE(state->fullResolutionLoaded());
}

TEST_F(MediaViewerStateTest, FourQuarterTurnsComeBackAndEachReloadsTurned)
{
    auto state = makeState({medium(QStringLiteral("a"), picture(QStringLiteral("a.png")))});
    state->loadSelectedMedia();
    ASSERT_TRUE(settled(*state));
    // The sizes after one, two, three and four turns of a 40 x 20 picture. Odd counts swap the
    // sides.
    const QSize sizes[] = {QSize(20, 40), QSize(40, 20), QSize(20, 40), QSize(40, 20)};
    for (int turn = 0; turn < 4; ++turn) {
        state->rotateClockwise();
        EXPECT_TRUE(state->loading());
        ASSERT_TRUE(settled(*state));
        // The count wraps, so after the fourth turn it reads 0 and not 4.
        EXPECT_EQ(state->turns(), (turn + 1) % 4);
        EXPECT_EQ(state->image()->image.size(), sizes[turn]);
    }
    // The picture handed to actions follows the current turns as well. After four of them that is
    // the upright 40 x 20.
    EXPECT_EQ(runTask(state->fullResolutionImage()).image.size(), QSize(40, 20));
}

TEST_F(MediaViewerStateTest, VideosAndBusyViewersIgnoreZoomAndTurnsButFitAndActualPixelsReload)
{
    // No file is written for this video. The calls below must not start a load, so its absence
    // does not matter.
    auto video = makeState({medium(QStringLiteral("v"), QUrl::fromLocalFile(folder.filePath(QStringLiteral("v.webm"))), MediaKind::video)});
    video->zoomBy(2);
    video->rotateClockwise();
    EXPECT_DOUBLE_EQ(video->zoom(), 1.0);
    EXPECT_EQ(video->turns(), 0);
    EXPECT_FALSE(video->loading());

    auto busy = makeState({medium(QStringLiteral("a"), picture(QStringLiteral("a.png")))});
    // Set before anything is loaded, so that the calls below meet a busy viewer with an image
    // selected. This separates being busy from being a video as the reason to ignore them.
    busy->setBusy(true);
    busy->zoomBy(2);
    busy->rotateClockwise();
    EXPECT_DOUBLE_EQ(busy->zoom(), 1.0);
    EXPECT_EQ(busy->turns(), 0);
    // Unlike zooming and turning, this call and fitToWindow() are not held back by the busy flag,
    // and both start a load.
    busy->showActualPixels();
    EXPECT_TRUE(busy->loading());
    ASSERT_TRUE(settled(*busy));
    busy->fitToWindow();
    EXPECT_TRUE(busy->loading());
    ASSERT_TRUE(settled(*busy));
    EXPECT_FALSE(busy->actualPixels());
}

TEST_F(MediaViewerStateTest, ReplacingTheListReloadsOnlyWhenTheShownMediumChanged)
{
    const QUrl first = picture(QStringLiteral("a.png"));
    auto state = makeState({medium(QStringLiteral("a"), first), medium(QStringLiteral("b"), picture(QStringLiteral("b.png")))}, QStringLiteral("b"));
    state->loadSelectedMedia();
    ASSERT_TRUE(settled(*state));
    // Serves as a marker: 0.8 stays below full resolution and starts no load, and a reset of the
    // view would turn it back into 1.0.
    state->zoomBy(0.8);
    QSignalSpy loads(state.get(), &MediaViewerState::loadingChanged);

    const MomentPreviewMedia b{QStringLiteral("b"), QUrl::fromLocalFile(folder.filePath(QStringLiteral("b.png"))), MediaKind::image};
    // "b" moves from the second place to the first with its id and URL unchanged. No id is asked
    // for, yet the selection stays with "b" and does not fall to an entry by position.
    state->replaceMedia({b, medium(QStringLiteral("c"), first)}, std::nullopt);
    EXPECT_EQ(loads.count(), 0);
    EXPECT_EQ(state->selection().selectedID, QStringLiteral("b"));
    EXPECT_DOUBLE_EQ(state->zoom(), 0.8);

    // The same id with another file is another medium.
    state->replaceMedia({medium(QStringLiteral("b"), first)}, std::nullopt);
    EXPECT_TRUE(state->loading());
    // The view belongs to the medium that was shown, so the 0.8 from before is given up together
    // with the picture.
    EXPECT_DOUBLE_EQ(state->zoom(), 1.0);
    ASSERT_TRUE(settled(*state));
}

TEST_F(MediaViewerStateTest, EditedCopiesReplaceTheirMediumAndAreDeletedWhenDropped)
{
    auto state = makeState({medium(QStringLiteral("a"), picture(QStringLiteral("a.png"))), medium(QStringLiteral("b"), picture(QStringLiteral("b.png")))});
    state->loadSelectedMedia();
    ASSERT_TRUE(settled(*state));
    // A temporary copy is removed together with the folder made for it, so the tests look for the
    // folder and not just for the file.
    const auto folderOf = [](const QUrl& url) { return QFileInfo(url.toLocalFile()).path(); };

    const QUrl stray = runTask(loader.writeTemporaryPNG(colourImage(QSize(4, 4))));
    // No medium has this id, as when the list changed during an edit. The state has taken over the
    // copy all the same, and as nothing can show it, the copy is deleted at once.
    state->recordEditedCopy(stray, QStringLiteral("gone"));
    EXPECT_FALSE(QFileInfo::exists(folderOf(stray)));
    EXPECT_TRUE(state->editedURLs().isEmpty());

    const QUrl first = runTask(loader.writeTemporaryPNG(colourImage(QSize(6, 6))));
    const QUrl second = runTask(loader.writeTemporaryPNG(colourImage(QSize(8, 8))));
    // Turned first, so that the reset to zero after recording can be seen. The edited copy already
    // holds its pixels as they were shown, and a turn on top would rotate it twice.
    state->rotateClockwise();
    ASSERT_TRUE(settled(*state));
    state->recordEditedCopy(first, QStringLiteral("a"));
    EXPECT_EQ(state->turns(), 0);
    ASSERT_TRUE(settled(*state));
    // 6 x 6 is the size of the copy, which proves that the reload read the copy and not the 40 x
    // 20 file of the medium.
    EXPECT_EQ(state->image()->sourceSize, QSizeF(6, 6));
    state->recordEditedCopy(second, QStringLiteral("a"));
    // A medium has one copy at a time. Recording the second one drops the first, and its folder
    // must go then, not at close.
    EXPECT_FALSE(QFileInfo::exists(folderOf(first)));
    EXPECT_EQ(state->editedURL(state->selection().media.at(0)), second);
    // For a medium that was not edited, editedURL() gives the medium's own URL, so callers need
    // not tell the two cases apart.
    EXPECT_EQ(state->editedURL(state->selection().media.at(1)), QUrl::fromLocalFile(folder.filePath(QStringLiteral("b.png"))));
    ASSERT_TRUE(settled(*state));
    EXPECT_EQ(runTask(state->fullResolutionImage()).image.size(), QSize(8, 8));

    // Closing ends the state's ownership of the copies: they are deleted and forgotten. The
    // medium's own file is checked below because it must outlive the viewer.
    state->close();
    EXPECT_FALSE(QFileInfo::exists(folderOf(second)));
    EXPECT_TRUE(state->editedURLs().isEmpty());
    EXPECT_FALSE(state->image());
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("a.png"))));
}

TEST_F(MediaViewerStateTest, LateResultsOfAClosedOrSupersededLoadAreDropped)
{
    // The first file does not exist, so its load is bound to fail. An error message that turns up
    // later would show that a stale result was taken.
    auto state = makeState({medium(QStringLiteral("a"), QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.png")))),
                            medium(QStringLiteral("b"), picture(QStringLiteral("b.png")))});
    state->loadSelectedMedia();
    state->close();
    // Waiting on loading() would not do after close(). The failing decode has to run to its end
    // first, or the assertions could pass merely because the result was not there yet.
    drainLoader();
    EXPECT_FALSE(state->errorMessage());
    EXPECT_FALSE(state->image());

    state->loadSelectedMedia();
    state->move(1); // supersedes the failing load
    ASSERT_TRUE(settled(*state));
    // The picture of "b" may be there before everything queued earlier has reported back. Draining
    // once more makes sure the old failure had its chance to overwrite it.
    drainLoader();
    EXPECT_FALSE(state->errorMessage());
    EXPECT_TRUE(state->image());
}

TEST_F(MediaViewerStateTest, FailuresShowTheirTextAndNoPlayer)
{
    writeFile(folder.filePath(QStringLiteral("broken.png")), "no picture");
    writeFile(folder.filePath(QStringLiteral("broken.webm")), "no video");
    struct Case {
        MomentPreviewMedia medium;
        QString text;
    };
    // A remote video and a local file that cannot be played end in the same text, although the
    // second is found out by the player and the first by its URL. A broken picture has a text of
    // its own.
    const Case cases[] = {
        {medium(QStringLiteral("1"), QUrl::fromLocalFile(folder.filePath(QStringLiteral("broken.png")))), QStringLiteral("无法读取这张图片。")},
        {medium(QStringLiteral("2"), QUrl(QStringLiteral("https://example.org/v.webm")), MediaKind::video), QStringLiteral("文件尚未下载或已不可用。")},
        {medium(QStringLiteral("3"), QUrl::fromLocalFile(folder.filePath(QStringLiteral("broken.webm"))), MediaKind::video), QStringLiteral("文件尚未下载或已不可用。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.medium.url.toString().toStdString());
        auto state = makeState({c.medium});
        state->loadSelectedMedia();
        ASSERT_TRUE(settled(*state));
        EXPECT_EQ(state->errorMessage(), c.text);
        // A failed video must not leave a half-made player behind, or the viewer would have both
        // an error and a player to show.
        EXPECT_FALSE(state->player());
        EXPECT_FALSE(state->image());
        state->close();
    }
}

TEST_F(MediaViewerStateTest, APlayableVideoGetsAPlayerThatCloseReleases)
{
    const QString path = folder.filePath(QStringLiteral("clip.webm"));
    writeSampleVideo(path);
    auto state = makeState({medium(QStringLiteral("v"), QUrl::fromLocalFile(path), MediaKind::video)});
    state->loadSelectedMedia();
    EXPECT_TRUE(state->loading());
    // The player counts as loaded some time after its source is set, so the state keeps loading()
    // true until then.
    ASSERT_TRUE(settled(*state));
    EXPECT_FALSE(state->errorMessage());
    ASSERT_TRUE(state->player());
    EXPECT_EQ(state->player()->source(), QUrl::fromLocalFile(path));
    // Releasing the player here lets go of the file as well, before the temporary folder is
    // removed.
    state->close();
    EXPECT_FALSE(state->player());
}

} // namespace
} // namespace tessarin::test
