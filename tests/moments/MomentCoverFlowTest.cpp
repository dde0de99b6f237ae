/*
 * Follows a moments cover from the choice of a picture to its display. The picker is replaced by
 * one that keeps the completion callback, so a test decides when and how it answers. A picked file
 * opens the crop sheet, the framed JPEG goes through a scratch file to the fake service, and a
 * successful save loads the stored cover again, while failures end in the model's banner. In the
 * fake, coverFiles holds the stored cover of a user and covers records the paths it was given to
 * save. The last test repeats the display on a whole page, with a mouse click and the model's
 * signal.
 */
#include "Tessarin/Design/SectionState.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Moments/Cover/CoverCropSheet.h"
#include "Tessarin/Moments/Cover/MomentCoverFlow.h"
#include "Tessarin/Moments/DiscoverView.h"
#include "Tessarin/Moments/MomentsCoverHeader.h"
#include "Tessarin/Moments/MomentsView.h"
#include "tests/model/MomentsFixture.h"
#include "tests/support/TempFolder.h"

#include "TessarinKit/API/APIError.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTest>

namespace tessarin::test {
namespace {

class MomentCoverFlowTest : public MomentsFixture {
protected:
    LocalImageThumbnailLoader thumbnails; // first: it ends after the screens that wait for it
    void SetUp() override
    {
        MomentsFixture::SetUp();
        host = std::make_unique<QWidget>();
        MomentCoverFlow::Environment environment;
        // Nothing is answered here: the callback is kept, and the test calls it later with a file
        // or with nullopt for a cancelled choice.
        environment.pickCover = [this](QWidget*, std::function<void(std::optional<QUrl>)> done) {
            ++pickers;
            pickerAnswer = std::move(done);
        };
        environment.scratchRoot = scratch.filePath(QStringLiteral("covers"));
        environment.thumbnails = &thumbnails;
        flow = std::make_unique<MomentCoverFlow>(model.get(), host.get(), environment);
    }
    void TearDown() override
    {
        // The flow holds plain pointers to the host and the model, so it goes first, then the
        // host, and the base fixture comes last.
        flow.reset();
        host.reset();
        MomentsFixture::TearDown();
    }

    // Pictures are written to their own folder, apart from the scratch folder, so checks on
    // scratch files are not disturbed by them.
    QString picture(const QString& name, QSize size, const char* format = "PNG")
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(30, 140, 200));
        const QString path = files.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    // The file is closed when the function returns, so the bytes are on disk before the caller
    // uses the path.
    QString bytesFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Stands for the result of a finished crop, so that a test can call saveCover() without going
    // through the sheet.
    QByteArray jpeg()
    {
        QFile file(picture(QStringLiteral("framed.jpg"), {90, 160}, "JPEG"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // True means that no save is running any more, not that it succeeded: a refused cover ends
    // here as well. It has to be called after the save was started, or it returns at once.
    bool saved() { return waitUntil([&] { return !flow->savingCover(); }); }
    // Reports that loading has ended; whether a picture was found shows in coverImage().
    bool loaded()
    {
        runTask(flow->loadCoverImage());
        return !flow->loadingCover();
    }

    TempFolder scratch;
    TempFolder files;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<MomentCoverFlow> flow;
    int pickers = 0;
    std::function<void(std::optional<QUrl>)> pickerAnswer;
};

TEST_F(MomentCoverFlowTest, APickedPictureIsFramedSavedThroughAScratchFileAndShown)
{
    // The stored picture differs in shape from the picked one, so the size checked at the end
    // shows which of the two is displayed.
    fake->coverFiles.insert(me(), picture(QStringLiteral("stored.jpg"), {3000, 1000}, "JPEG"));
    flow->chooseCover();
    ASSERT_EQ(pickers, 1);
    pickerAnswer(QUrl::fromLocalFile(picture(QStringLiteral("pick.png"), {900, 1600})));
    CoverCropSheet* sheet = flow->cropSheet();
    ASSERT_TRUE(sheet);
    // The sheet is there before its picture has been read, so the test waits for the picture
    // before it crops.
    ASSERT_TRUE(waitUntil([&] { return sheet->image().has_value(); }));
    // The crop frame gets its size by hand. 90 by 160 has the same shape as the 900 by 1600
    // picture.
    sheet->cropSizeChanged(QSizeF(90, 160));
    sheet->confirm();
    ASSERT_TRUE(waitUntil([&] { return flow->savingCover(); }));
    EXPECT_FALSE(flow->cropSheet()) << "confirming closes the sheet at once";

    // While the save runs, another pick and another framed cover are dropped.
    flow->chooseCover();
    flow->handleCoverImport(QUrl::fromLocalFile(picture(QStringLiteral("other.png"), {10, 10})));
    flow->saveCover(jpeg());
    EXPECT_EQ(pickers, 1);
    EXPECT_FALSE(flow->cropSheet());

    ASSERT_TRUE(saved());
    ASSERT_EQ(fake->covers.size(), 1);
    const QString written = fake->covers.first();
    EXPECT_TRUE(written.startsWith(scratch.filePath(QStringLiteral("covers")) + u'/')) << written.toStdString();
    EXPECT_TRUE(QFileInfo(written).fileName().startsWith(MomentCoverFlow::scratchPrefix));
    EXPECT_TRUE(written.endsWith(QStringLiteral(".jpg")));
    EXPECT_FALSE(QFileInfo::exists(written)) << "the scratch file is gone after the save";
    // The folder that held the scratch file is removed along with it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(written).path()));
    // Saved and taken over: the stored cover is read again, bounded to 2048 pixels.
    EXPECT_EQ(flow->coverImage().width(), 2048);
    // The stored 3000 by 1000 picture is scaled to a width of 2048, which makes the height 1000 *
    // 2048 / 3000 = 682.7, give or take a pixel for rounding.
    EXPECT_NEAR(flow->coverImage().height(), 683, 1);
}

TEST_F(MomentCoverFlowTest, ARefusedCoverIsNotReloadedAndLeavesNoScratchFile)
{
    // A readable cover is stored on purpose: had the flow reloaded after the refusal, coverImage()
    // would not be null.
    fake->coverFiles.insert(me(), picture(QStringLiteral("stored.jpg"), {40, 30}, "JPEG"));
    fake->profileError = std::make_exception_ptr(APIClient::APIError::http(500, QStringLiteral("boom"), {}));
    flow->saveCover(jpeg());
    ASSERT_TRUE(saved());
    EXPECT_TRUE(QDir(flow->scratchRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << "the scratch folder goes whatever the answer";
    EXPECT_TRUE(flow->coverImage().isNull());
    ASSERT_TRUE(model->banner());
    EXPECT_TRUE(model->banner()->text.startsWith(QString::fromUtf8("封面保存失败："))) << model->banner()->text.toStdString();
}

TEST_F(MomentCoverFlowTest, AScratchFileThatCannotBeWrittenIsReported)
{
    // The scratch root is a file: no folder can be made in it.
    QFile blocker(scratch.filePath(QStringLiteral("covers")));
    // Opening for writing is what creates the file that takes the folder's place. The save then
    // fails before the service is asked, so no cover is recorded.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    flow->saveCover(jpeg());
    ASSERT_TRUE(saved());
    EXPECT_TRUE(fake->covers.isEmpty());
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("封面读取失败：无法写入临时文件"));
}

TEST_F(MomentCoverFlowTest, ACancelledChooserOrCropChangesNothing)
{
    flow->chooseCover();
    pickerAnswer(std::nullopt);
    EXPECT_FALSE(flow->cropSheet());
    // Handing the file straight to the import skips the chooser, so the cancelled crop is tested
    // by itself.
    flow->handleCoverImport(QUrl::fromLocalFile(picture(QStringLiteral("pick.png"), {90, 160})));
    ASSERT_TRUE(flow->cropSheet());
    flow->cropSheet()->cancel();
    EXPECT_FALSE(flow->cropSheet());
    EXPECT_FALSE(flow->savingCover());
    EXPECT_TRUE(fake->covers.isEmpty());
}

TEST_F(MomentCoverFlowTest, AStoredCoverThatIsNotAPictureWeReadShowsTheDefault)
{
    // Starts with the PNG signature but has no picture data after it, so looking at the first
    // bytes is not enough to refuse it. The length is passed explicitly to take just those 8
    // bytes.
    QByteArray disguised = QByteArray("\x89PNG\r\n\x1a\n", 8);
    disguised.append(QByteArray(64, '\0'));
    const QString cases[] = {
        bytesFile(QStringLiteral("text.jpg"), "just some text"),
        bytesFile(QStringLiteral("truncated.jpg"), disguised),
        files.filePath(QStringLiteral("missing.jpg")),
    };
    for (const QString& path : cases) {
        // Each case starts from a cover that did load, so the null image afterwards shows that the
        // unreadable file cleared it.
        fake->coverFiles.insert(me(), picture(QStringLiteral("good.jpg"), {50, 40}, "JPEG"));
        ASSERT_TRUE(loaded());
        ASSERT_FALSE(flow->coverImage().isNull());
        fake->coverFiles.insert(me(), path);
        ASSERT_TRUE(loaded());
        EXPECT_TRUE(flow->coverImage().isNull()) << path.toStdString();
    }
    // With no entry in the map, the user has no stored cover at all.
    fake->coverFiles.remove(me());
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(flow->coverImage().isNull());
}

class DiscoverCoverTest : public MomentsFixture {
protected:
    LocalImageThumbnailLoader thumbnails; // first: it ends after the screens that wait for it
    void TearDown() override
    {
        // The page is destroyed first, then the test waits for a feed load still under way, since
        // the base fixture takes down the model that the load belongs to.
        discover.reset();
        EXPECT_TRUE(waitUntil([&] { return !moments().momentsLoading(); }));
        MomentsFixture::TearDown();
    }
    SectionState state;
    std::unique_ptr<DiscoverView> discover;
};

TEST_F(DiscoverCoverTest, ThePageShowsTheStoredCoverAndTheDefaultCoverOpensAChooser)
{
    TempFolder files;
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString stored = files.filePath(QStringLiteral("cover.jpg"));
    ASSERT_TRUE(image.save(stored, "JPEG"));

    discover = std::make_unique<DiscoverView>(model.get(), &state, nullptr, &thumbnails, nullptr);
    discover->resize(1000, 700);
    discover->show();
    MomentsCoverHeader* header = discover->feed()->coverHeader();
    EXPECT_TRUE(header->coverImage().isNull());

    // The default cover of the signed-in user: a click opens a chooser for one picture.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(40, 40));
    // No picker is replaced here, so the real dialog opens. The test has no pointer to it and
    // finds it among the visible top-level widgets.
    QFileDialog* chooser = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                chooser = dialog;
        return chooser != nullptr;
    }));
    EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
    chooser->reject();

    // A stored cover arrives with a profile change and shows, collapsed.
    fake->coverFiles.insert(me(), stored);
    // The new file in the fake is not noticed by itself; this signal makes the page read the cover
    // again.
    emit model->profileAssetRevisionChanged();
    ASSERT_TRUE(waitUntil([&] { return !header->coverImage().isNull(); }));
    // 600 by 400 is below the 2048 pixel bound, so the picture keeps its size.
    EXPECT_EQ(header->coverImage().size(), QSize(600, 400));
    EXPECT_FALSE(discover->feed()->coverExpanded());
    EXPECT_EQ(header->accessibleName(), QString::fromUtf8("展开封面"));
}

} // namespace
} // namespace tessarin::test
