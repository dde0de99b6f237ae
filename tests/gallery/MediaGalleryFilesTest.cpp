#include "tests/gallery/GalleryFixture.h"

#include "Tessarin/Media/MediaGalleryFiles.h"

namespace tessarin::test {
namespace {

using MediaGalleryFilesTest = GalleryFixture;

// Fetching a file counts as viewing it, reported without being waited for: a gallery that
// fetched its file as its window closed left the report running against the engine gone with
// the model, which wrote into freed memory.
TEST_F(MediaGalleryFilesTest, AFileFetchedAsTheModelGoesLeavesNothingRunningAgainstIt)
{
    const MediaGalleryItem item = attachment(QStringLiteral("a.png"));
    runTask(MediaGalleryFiles::attachmentFileURL(model.get(), item));
    EXPECT_EQ(fake->viewed, QList<BlobID>{*item.blobID});
    model.reset();
    fake = nullptr;
    // The work left queued runs now.
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
}

// What the gallery asks of an item: its complete file and its stored thumbnail.
TEST_F(MediaGalleryFilesTest, AnItemsFileAndStoredThumbnail)
{
    const MediaGalleryItem item = attachment(QStringLiteral("a.png"));
    AttachmentRecord record = *model->store().fetchAttachment(*item.blobID);
    record.thumbPath = QStringLiteral("thumbs/a.jpg");
    model->store().saveAttachment(record);
    EXPECT_EQ(runTask(MediaGalleryFiles::attachmentFileURL(model.get(), item)),
              QUrl::fromLocalFile(model->vault().url(*record.localPath)));
    // Only named: the thumbnail is not looked for on disk, nor fetched.
    EXPECT_EQ(runTask(MediaGalleryFiles::localThumbnailURL(model.get(), item)),
              QUrl::fromLocalFile(model->vault().url(*record.thumbPath)));
    EXPECT_TRUE(fake->opened.isEmpty());

    // An attachment not on this device is asked of the engine.
    const MediaGalleryItem missing = attachment(QStringLiteral("b.png"), std::nullopt);
    EXPECT_THROW(runTask(MediaGalleryFiles::attachmentFileURL(model.get(), missing)), MediaGalleryLoadError);
    EXPECT_EQ(fake->opened, QList<BlobID>{*missing.blobID});

    // Without an attachment the item's own file, and without that no file at all.
    MediaGalleryItem own = looseItem(QStringLiteral("own"), QUrl::fromLocalFile(folder.path() + QStringLiteral("/own.png")));
    EXPECT_EQ(runTask(MediaGalleryFiles::attachmentFileURL(model.get(), own)), *own.url);
    own.url.reset();
    EXPECT_THROW(runTask(MediaGalleryFiles::attachmentFileURL(model.get(), own)), MediaGalleryLoadError);

    AttachmentRecord escaping = *model->store().fetchAttachment(*missing.blobID);
    escaping.thumbPath = QStringLiteral("../../outside.jpg");
    model->store().saveAttachment(escaping);
    MediaGalleryItem unknown = item;
    unknown.blobID = BlobID::random();
    const struct {
        const char* what;
        MediaGalleryItem item;
    } noThumbnail[] = {
        {"no attachment", own},
        {"a path leaving the vault", missing},
        {"no thumbnail stored", attachment(QStringLiteral("c.png"))},
        {"no record", unknown},
    };
    for (const auto& c : noThumbnail)
        EXPECT_FALSE(runTask(MediaGalleryFiles::localThumbnailURL(model.get(), c.item))) << c.what;
}

} // namespace
} // namespace tessarin::test
