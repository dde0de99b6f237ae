/*
 * Checks how the composer flow takes in, replaces and drops the pictures and video of an
 * unpublished post. Files enter through importImages(), importVideo() or the chooser; the flow
 * copies them into draft folders and maps each image copy to its source. The tests compare the
 * flow's state with the folders on disk and with the message shown, which is an error line while
 * the composer is open and a banner while it is closed. Imports are run to their end with
 * runTask(), except where the pool's workers are held busy to look at one midway.
 */
#include "tests/moments/ComposerFlowFixture.h"

#include "Tessarin/Moments/Composer/MomentComposerMediaTile.h"
#include "Tessarin/Moments/Composer/MomentComposerSheet.h"
#include "tests/support/SampleVideo.h"

#include <QFileDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

namespace tessarin::test {

namespace {

class ComposerDraftMediaTest : public ComposerFlowFixture {};

TEST_F(ComposerDraftMediaTest, ImagesAreCopiedIntoOnePrivateFolderWithinTheLimit)
{
    const QString limit = text("请选择最多 9 张图片或 1 个视频");
    // One row makes two imports: inDraft images first, then picked new ones together with some of
    // the first again. An empty error means that no message is shown.
    struct Case {
        const char* name;
        int inDraft;
        int picked;
        int repeats; // of files already in the draft, picked again
        int expected;
        QString error;
    };
    // A pick that does not fit is refused whole: 4 + 6 = 10 leaves the draft at 4, while 4 + 5 = 9
    // just fits. Files already in the draft cost nothing, so 5 new ones and 4 repeats still make
    // 9. Ten at once leaves 0 images and a closed composer, and its message is handled below.
    const std::vector<Case> cases{
        {"four and six new", 4, 6, 0, 4, limit},
        {"four and five new", 4, 5, 0, 9, {}},
        {"repeats only", 3, 0, 3, 3, {}},
        {"repeats are not counted", 4, 5, 4, 9, {}},
        {"ten at once", 0, 10, 0, 0, {}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // Both are cleared, or the draft or message of one row could be taken for that of the
        // next. The round number in the file names keeps the sources of different rows apart.
        flow->resetDraft();
        model->setBanner(std::nullopt);
        const QList<QUrl> first = images(c.inDraft, QStringLiteral("a%1-").arg(round));
        if (c.inDraft > 0)
            runTask(flow->importImages(first));
        QList<QUrl> picked = images(c.picked, QStringLiteral("b%1-").arg(round));
        picked.append(first.mid(0, c.repeats));
        runTask(flow->importImages(picked));
        EXPECT_EQ(flow->pickedImages().size(), c.expected);
        // With the composer closed (ten at once) the error is a banner instead.
        const QString shown = flow->composing() ? errorLine() : bannerText();
        // Only the last row expects 0 images, so that count stands for the limit text in the
        // banner.
        EXPECT_EQ(shown, c.expected == 0 ? limit : c.error);
        for (const QUrl& copy : flow->pickedImages()) {
            const QFileInfo info(copy.toLocalFile());
            EXPECT_EQ(info.absolutePath(), *flow->imageDraftFolder());
            // The mask keeps the read, write and execute bits of owner, user, group and others.
            // Equality with 0x6600 therefore also proves that group and others have no access.
            EXPECT_EQ(info.permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ReadUser | QFileDevice::WriteUser);
            EXPECT_TRUE(flow->imageSources().contains(copy));
        }
        // The new images follow the old ones in picking order.
        if (c.expected == 9 && c.inDraft == 4) {
            // With four images in the draft, index 3 is the last old one and index 4 the first new
            // one.
            EXPECT_EQ(flow->imageSources().value(flow->pickedImages()[3]), first[3]);
            EXPECT_EQ(flow->imageSources().value(flow->pickedImages()[4]), picked[0]);
        }
    }
    if (flow->imageDraftFolder()) {
        const QFileInfo folder(*flow->imageDraftFolder());
        // A folder needs the execute bit to be entered, so the value under the mask is 0x7700
        // here.
        EXPECT_EQ(folder.permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                     | QFileDevice::ReadUser | QFileDevice::WriteUser
                                                     | QFileDevice::ExeUser);
    }
}

TEST_F(ComposerDraftMediaTest, AFileThatIsNoImageIsNamedAndTheOthersAreAdded)
{
    // The second file has an image's name but not its content, so the extension alone must not be
    // enough to accept it.
    const QList<QUrl> picked{image(QStringLiteral("one.png")), plainFile(QStringLiteral("two.png"), "not a picture"),
                             image(QStringLiteral("three.png"), Qt::blue)};
    runTask(flow->importImages(picked));
    // An ASSERT, because the next lines index into the list.
    ASSERT_EQ(flow->pickedImages().size(), 2);
    EXPECT_EQ(flow->imageSources().value(flow->pickedImages()[0]), picked[0]);
    EXPECT_EQ(flow->imageSources().value(flow->pickedImages()[1]), picked[2]);
    EXPECT_TRUE(flow->composing());
    EXPECT_EQ(errorLine(), text("图片导入失败：two.png：无法读取这张图片，请选择其他图片。"));
    // No copy of the refused file stays behind.
    EXPECT_EQ(QDir(*flow->imageDraftFolder()).entryList(QDir::Files).size(), 2);
}

TEST_F(ComposerDraftMediaTest, AFirstImportThatFailsEntirelyIsABannerAndKeepsItsFolderForTheNext)
{
    // No image got in, so the composer stays closed and the message can only be a banner.
    runTask(flow->importImages({plainFile(QStringLiteral("bad.jpg"), "x")}));
    EXPECT_FALSE(flow->composing());
    EXPECT_EQ(bannerText(), text("图片导入失败：bad.jpg：无法读取这张图片，请选择其他图片。"));
    const std::optional<QString> folder = flow->imageDraftFolder();
    ASSERT_TRUE(folder);
    runTask(flow->importImages({image(QStringLiteral("good.png"))}));
    EXPECT_EQ(flow->imageDraftFolder(), folder);
    EXPECT_TRUE(flow->composing());
}

TEST_F(ComposerDraftMediaTest, ChoosersAreDispatchedByKindAndMixedPicksRefused)
{
    const QString limit = text("请选择最多 9 张图片或 1 个视频");
    const QString mixed = text("不能同时选择图片或视频");
    const QUrl movie = plainFile(QStringLiteral("clip.webm"), QByteArray("\x1a\x45\xdf\xa3", 4) + "not a real clip");
    const QUrl otherMovie = plainFile(QStringLiteral("other.mp4"), "x");
    // From here on this variable hides the helper text(), which is why the two messages are built
    // above it.
    const QUrl text = plainFile(QStringLiteral("notes.txt"), "hello");
    struct Case {
        const char* name;
        QList<QUrl> picked;
        QString banner;
    };
    // Mixing kinds has its own message. Two videos, a file that is neither image nor video, and
    // ten images all get the limit text.
    const std::vector<Case> cases{
        {"a video beside images", {movie, image(QStringLiteral("x.png"))}, mixed},
        {"two videos", {movie, otherMovie}, limit},
        {"a file of another kind", {image(QStringLiteral("y.png")), text}, limit},
        {"ten images", images(10, QStringLiteral("ten")), limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setBanner(std::nullopt);
        flow->handleMediaImport(c.picked);
        // Nothing is awaited after the call: a refused pick must not even start an import.
        EXPECT_FALSE(flow->importingImages() || flow->importingVideo());
        EXPECT_EQ(bannerText(), c.banner);
        EXPECT_TRUE(flow->pickedImages().isEmpty());
    }
    // With images in the draft, the composer's chooser offers images only and a video is refused.
    composeWith(1);
    flow->pickMoreMedia();
    EXPECT_TRUE(chooserImagesOnly);
    // Plays the user's answer to the chooser. The movie is refused although only images were
    // offered, so the flow checks the pick itself instead of relying on the filter.
    pendingChooser({movie});
    EXPECT_EQ(errorLine(), mixed);
    // A cancelled chooser changes nothing.
    flow->pickMoreMedia();
    pendingChooser({});
    EXPECT_EQ(flow->pickedImages().size(), 1);
}

TEST_F(ComposerDraftMediaTest, AVideoThatCannotBePreparedIsReportedAndLeavesNoFolder)
{
    composeWith(1);
    // Leaves the composer open without images: a picture in the draft would keep the video out,
    // and a closed composer would turn the error into a banner.
    flow->removeDraftImage(flow->pickedImages().first());
    ASSERT_TRUE(flow->pickedImages().isEmpty());
    runTask(flow->importVideo(plainFile(QStringLiteral("broken.mp4"), "not a movie at all")));
    EXPECT_FALSE(flow->importingVideo());
    EXPECT_FALSE(flow->pickedVideo());
    EXPECT_EQ(errorLine(), text("视频导入失败：无法播放这个视频，请选择 MP4 或 MOV 等受支持的视频。"));
    // No folder made for the failed video may remain.
    EXPECT_TRUE(QDir(picks.filePath(QStringLiteral("drafts/videos"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // Images in the draft keep a video out without a word.
    composeWith(1);
    flow->setDraft(QString());
    runTask(flow->importVideo(plainFile(QStringLiteral("second.mp4"), "x")));
    EXPECT_EQ(flow->publishError(), std::nullopt);
}

TEST_F(ComposerDraftMediaTest, ANewVideoReplacesTheOldOnlyOnceItIsReady)
{
    const QString clip = picks.filePath(QStringLiteral("clip.webm"));
    // A real clip, since the import has to be able to play it; the broken files in these tests
    // hold plain text.
    writeSampleVideo(clip);
    runTask(flow->importVideo(QUrl::fromLocalFile(clip)));
    ASSERT_TRUE(flow->pickedVideo()) << errorLine().toStdString() << bannerText().toStdString();
    EXPECT_TRUE(flow->composing());
    const QString first = *flow->videoDraftFolder();
    // The video copy and its poster share one folder, so deleting that folder removes both.
    EXPECT_EQ(QFileInfo(flow->pickedVideo()->videoURL).absolutePath(), first);
    EXPECT_EQ(QFileInfo(flow->pickedVideo()->posterURL).absolutePath(), first);
    ASSERT_EQ(flow->composer()->tiles().size(), 1);
    EXPECT_TRUE(flow->composer()->tiles().first()->isVideo());
    // One video fills the draft, so there is no tile for adding more.
    EXPECT_FALSE(flow->composer()->addTile());

    // A broken video leaves the first in place.
    runTask(flow->importVideo(plainFile(QStringLiteral("broken.mp4"), "not a movie at all")));
    EXPECT_EQ(errorLine(), text("视频导入失败：无法播放这个视频，请选择 MP4 或 MOV 等受支持的视频。"));
    // The draft still points at the first folder: a new video is prepared apart from it and takes
    // over only on success.
    EXPECT_EQ(flow->videoDraftFolder(), first);
    EXPECT_TRUE(QFileInfo::exists(flow->pickedVideo()->videoURL));
    // A good one takes its place and the old folder goes.
    runTask(flow->importVideo(QUrl::fromLocalFile(clip)));
    ASSERT_TRUE(flow->videoDraftFolder());
    EXPECT_NE(*flow->videoDraftFolder(), first);
    EXPECT_FALSE(QFileInfo::exists(first));
    // One folder for three imports: the failed one and the replaced one left nothing behind.
    EXPECT_EQ(QDir(picks.filePath(QStringLiteral("drafts/videos"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    // Images are refused beside it without a word; removing it deletes its folder.
    const QString second = *flow->videoDraftFolder();
    runTask(flow->importImages({image(QStringLiteral("beside.png"))}));
    EXPECT_TRUE(flow->pickedImages().isEmpty());
    flow->removeDraftVideo();
    EXPECT_FALSE(flow->pickedVideo());
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_FALSE(flow->publishError());
}

TEST_F(ComposerDraftMediaTest, RemovingAnImageDeletesItsCopyAndOnlyCopiesInTheDraftCanBeRemoved)
{
    composeWith(3);
    // This is the URL of the copy in the draft folder, not of the file that was picked; the flow
    // removes by copy.
    const QUrl second = flow->pickedImages()[1];
    flow->removeDraftImage(second);
    EXPECT_EQ(flow->pickedImages().size(), 2);
    EXPECT_FALSE(flow->pickedImages().contains(second));
    EXPECT_FALSE(flow->imageSources().contains(second));
    EXPECT_FALSE(QFileInfo::exists(second.toLocalFile()));

    const QUrl outside = image(QStringLiteral("outside.png"));
    flow->removeDraftImage(outside);
    EXPECT_EQ(errorLine(), text("移除图片失败：只能移除当前草稿中的图片。"));
    // The refusal has to come before any deletion, or a URL from outside would cost the user the
    // original file.
    EXPECT_TRUE(QFileInfo::exists(outside.toLocalFile()));
    EXPECT_EQ(flow->pickedImages().size(), 2);

    // The removed file's source may be picked again.
    const QUrl source = images(3, QStringLiteral("draft"))[1];
    runTask(flow->importImages({source}));
    EXPECT_EQ(flow->pickedImages().size(), 3);
}

TEST_F(ComposerDraftMediaTest, ClosingAsksToKeepADraftWithContentAndDiscardingDeletesItsFolders)
{
    struct Case {
        const char* name;
        QString draft;
        QString linkURL;
        bool asks;
    };
    // A single space counts as text, while a link made only of spaces counts as no link.
    const std::vector<Case> cases{
        {"a space of text", QStringLiteral(" "), {}, true},
        {"a link of spaces", {}, QStringLiteral("   "), false},
        {"a link", {}, QStringLiteral("https://example.org"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The import opens the composer and the removal empties it again, so only the text or the
        // link decides whether the question is asked.
        runTask(flow->importImages({image(QStringLiteral("only.png"))}));
        ASSERT_TRUE(flow->composing());
        flow->removeDraftImage(flow->pickedImages().first());
        flow->setDraft(c.draft);
        flow->setLinkDraftURL(c.linkURL);
        flow->cancelComposer();
        EXPECT_EQ(flow->discardDraftAsked(), c.asks);
        EXPECT_EQ(flow->keepDraftDialog() != nullptr, c.asks);
        // Without a question, cancelComposer() has already closed the composer and dropped the
        // folder; both ways must end in the same state.
        if (c.asks)
            flow->dropDraft();
        EXPECT_FALSE(flow->composing());
        EXPECT_FALSE(flow->imageDraftFolder());
    }

    composeWith(2);
    flow->setDraft(QStringLiteral("hello"));
    // An audience other than the default shows below whether it was kept or reset.
    flow->confirmAudience(MomentAudienceSelection{MomentAudienceMode::onlyMe, {}, {}});
    const QString folder = *flow->imageDraftFolder();
    flow->cancelComposer();
    ASSERT_TRUE(flow->keepDraftDialog());
    // Escape goes back to the composer.
    flow->dismissKeepDraftQuestion();
    EXPECT_TRUE(flow->composing());
    EXPECT_FALSE(flow->keepDraftDialog());
    // Keeping closes the sheet with everything kept for the next opening.
    flow->cancelComposer();
    flow->keepDraft();
    EXPECT_FALSE(flow->composing());
    EXPECT_FALSE(flow->sheet());
    // A kept draft opens the composer directly, whereas an empty one opens the chooser first, as
    // the end of this test shows.
    flow->startComposing();
    EXPECT_TRUE(flow->composing());
    EXPECT_EQ(flow->pickedImages().size(), 2);
    EXPECT_EQ(flow->draft(), QStringLiteral("hello"));
    EXPECT_EQ(flow->audience().mode, MomentAudienceMode::onlyMe);
    // Not keeping deletes the folder and empties the draft.
    flow->cancelComposer();
    flow->dropDraft();
    EXPECT_FALSE(flow->composing());
    // The path was saved before the drop, because the flow no longer has the folder afterwards.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(flow->pickedImages().isEmpty());
    EXPECT_TRUE(flow->draft().isEmpty());
    EXPECT_EQ(flow->audience().mode, MomentAudienceMode::everyone);
    // The next post starts at the chooser again.
    const int openings = chooserOpenings;
    flow->startComposing();
    EXPECT_EQ(chooserOpenings, openings + 1);
    EXPECT_FALSE(flow->composing());
}

TEST_F(ComposerDraftMediaTest, TheSheetFollowsTheFlowAndIsDisabledUnderTheImportNotice)
{
    composeWith(1);
    ASSERT_TRUE(flow->sheet());
    EXPECT_TRUE(flow->sheet()->isVisible());
    EXPECT_EQ(flow->composer()->tiles().size(), 1);
    // An import in flight (the workers held busy): the notice covers a disabled composer until
    // the copies are in. The gate is shared, so a worker that only starts after the test still
    // finds it.
    QThreadPool& pool = *QThreadPool::globalInstance();
    // One blocking job for each worker leaves none free for the import's copies.
    const int workers = pool.maxThreadCount();
    auto gate = std::make_shared<QSemaphore>();
    auto started = std::make_shared<QSemaphore>();
    // Frees the workers if an ASSERT returns early; otherwise they would stay blocked and hold up
    // later users of the shared pool.
    auto openGate = qScopeGuard([gate, workers] { gate->release(workers); });
    for (int i = 0; i < workers; ++i)
        pool.start([gate, started] {
            started->release();
            gate->acquire();
        });
    // Waits until every blocking job is running. Without this the import could find a free worker
    // and finish before the checks.
    ASSERT_TRUE(started->tryAcquire(workers, 10000));
    // The task runs up to its first wait inside this call, so the importing state shows at once.
    // It is kept so that it can be awaited later.
    auto importing = flow->importImages(images(2, QStringLiteral("more")));
    EXPECT_TRUE(flow->importingImages());
    EXPECT_TRUE(flow->sheet()->importNotice()->isVisible());
    EXPECT_EQ(flow->sheet()->importNoticeLabel()->text(), text("正在导入图片…"));
    EXPECT_FALSE(flow->composer()->isEnabled());
    // A second import or a removal meanwhile is refused.
    runTask(flow->importImages(images(1, QStringLiteral("meanwhile"))));
    flow->removeDraftImage(flow->pickedImages().first());
    // The workers are released by hand next, so the guard must not add a second set of permits.
    openGate.dismiss();
    gate->release(workers);
    runTask(std::move(importing));
    // The 1 image from before and the 2 of the held import: neither the second import nor the
    // removal took effect.
    EXPECT_EQ(flow->pickedImages().size(), 3);
    EXPECT_FALSE(flow->sheet()->importNotice()->isVisible());
    EXPECT_TRUE(flow->composer()->isEnabled());
    EXPECT_EQ(flow->composer()->tiles().size(), 3);
}

// The system's chooser shows only what can be posted: images, and videos unless the draft holds
// images already. A filter of wildcard type names came out empty and let every file through.
TEST(MomentMediaChooserTest, TheChooserIsLimitedToImagesAndVideos)
{
    // File names that the dialog's filter must let through and keep out, for one setting of
    // imagesOnly.
    struct Case {
        bool imagesOnly;
        QStringList offered;
        QStringList refused;
    };
    const std::vector<Case> cases{
        {false, {QStringLiteral("a.jpg"), QStringLiteral("b.PNG"), QStringLiteral("c.mp4"), QStringLiteral("d.mov")},
         {QStringLiteral("notes.txt"), QStringLiteral("e.pdf")}},
        {true, {QStringLiteral("a.jpg"), QStringLiteral("b.heic")}, {QStringLiteral("c.mp4"), QStringLiteral("notes.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imagesOnly);
        QWidget parent;
        // Tells a callback that never came from one that brought an empty list.
        std::optional<QList<QUrl>> picked;
        MomentComposerFlow::openMediaChooser(&parent, c.imagesOnly, [&picked](QList<QUrl> urls) { picked = urls; });
        auto* dialog = parent.findChild<QFileDialog*>();
        ASSERT_TRUE(dialog);
        ASSERT_EQ(dialog->nameFilters().size(), 1);
        const QString filter = dialog->nameFilters().first();
        const qsizetype open = filter.indexOf(u'(');
        // Takes the patterns from between the parentheses: "Media (*.jpg *.png)" gives "*.jpg" and
        // "*.png". chopped(1) drops the closing parenthesis, so the filter has to end with it.
        const QStringList patterns = filter.mid(open + 1).chopped(1).split(u' ', Qt::SkipEmptyParts);
        // With no patterns the refused names would pass without testing anything.
        ASSERT_FALSE(patterns.isEmpty());
        auto offers = [&patterns](const QString& file) {
            return std::any_of(patterns.cbegin(), patterns.cend(), [&file](const QString& pattern) {
                const QString expression = QRegularExpression::wildcardToRegularExpression(pattern);
                // The converted wildcard is anchored, so it must match the whole name. Case is
                // ignored, which lets "b.PNG" match "*.png".
                return QRegularExpression(expression, QRegularExpression::CaseInsensitiveOption).match(file).hasMatch();
            });
        };
        for (const QString& file : c.offered)
            EXPECT_TRUE(offers(file)) << file.toStdString();
        for (const QString& file : c.refused)
            EXPECT_FALSE(offers(file)) << file.toStdString();
        // Cancelling still calls back, with an empty list, which the flow takes as no change.
        dialog->reject();
        ASSERT_TRUE(picked);
        EXPECT_TRUE(picked->isEmpty());
    }
}

} // namespace

} // namespace tessarin::test
