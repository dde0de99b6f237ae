/*
 * Checks how stored attachments become gallery items, file URLs and file details, against a real
 * chat store and vault directory with a fake engine for downloads. Messages and attachment records
 * go straight into the store, and vault files are written separately, so a test decides whether a
 * record has its file. The model's look-ups are then run as tasks and compared with those records.
 * What the fake engine noted shows whether a call stayed local or asked for a download.
 */
#include "tests/model/ModelFixture.h"

#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/ThreadPoolHold.h"

#include <QDir>
#include <QFile>

namespace tessarin::test {
namespace {

// Prepares a ready model with one direct conversation, which the helpers below fill. They write to
// the store directly and bypass sending and receiving.
class MediaGalleryTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        conversationID = ConversationID::random();
        model->store().saveConversation(ConversationRecord::make(conversationID, ConversationKind::direct, peer));
    }

    // The kind is also used as the body and the preview text, so a test can tell from lastPreview
    // which message the conversation shows.
    MessageRecord storeMessage(qint64 sentAt, const QString& kind = QStringLiteral("image"))
    {
        MessageRecord message;
        message.msgID = MessageID::random();
        message.convID = conversationID;
        message.senderUserID = peer;
        message.senderDeviceID = DeviceID::random();
        message.sentAt = sentAt;
        message.kind = kind;
        message.body = kind;
        model->store().storeMessage(message, false, kind);
        return message;
    }

    // Saves the record only. Its localPath points into the vault, but no file exists there until
    // writeVaultFile() is called.
    AttachmentRecord attach(const MessageRecord& message, int index, std::optional<QString> name,
                            std::optional<QString> mime = QStringLiteral("image/png"))
    {
        AttachmentRecord record;
        record.blobID = BlobID::random();
        record.msgID = message.msgID;
        record.convID = message.convID;
        record.idx = index;
        record.name = std::move(name);
        record.mime = std::move(mime);
        // Reads the name back from the record, because the parameter has been moved from by now.
        record.localPath = AttachmentVault::relativePath(record.blobID, record.name);
        model->store().saveAttachment(record);
        return record;
    }

    void writeVaultFile(const QString& relative)
    {
        const QString path = model->vault().url(relative);
        // Opening a QFile for writing does not create missing directories, so they are made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    UserID peer = UserID::random();
    ConversationID conversationID;
};

TEST_F(MediaGalleryTest, FourHundredAndOneAroundTheOpenedOneInSendingOrder)
{
    std::vector<AttachmentRecord> images;
    for (int i = 0; i < 500; ++i) {
        // Every tenth message holds two images and a document; sending order is time, then place.
        const MessageRecord message = storeMessage(1000 + i);
        // Only images are collected here. A document that slipped into the gallery would shift the
        // comparison below.
        images.push_back(attach(message, 0, QStringLiteral("%1.png").arg(i)));
        if (i % 10 == 0)
            attach(message, 1, QStringLiteral("notes.pdf"), QStringLiteral("application/pdf"));
    }
    // Far enough from both ends for a full window: 200 before, the opened one and 200 after, so
    // 401 items.
    const std::size_t opened = 249;
    const MediaGallerySelection gallery = runTask(model->loadAttachmentMediaGallery(images[opened].blobID));
    ASSERT_EQ(gallery.items.size(), 401);
    EXPECT_EQ(gallery.selectedID, images[opened].blobID.hex());
    for (qsizetype i = 0; i < gallery.items.size(); ++i) {
        // The window starts 200 before the opened image: i = 0 is images[49] and i = 400 is
        // images[449].
        const AttachmentRecord& expected = images[opened - 200 + std::size_t(i)];
        EXPECT_EQ(gallery.items[i].id, expected.blobID.hex());
        EXPECT_EQ(gallery.items[i].msgID, expected.msgID);
        EXPECT_EQ(gallery.items[i].fileName, expected.name);
    }

    runTask(model->openAttachmentMediaGallery(images[0].blobID));
    ASSERT_TRUE(model->attachmentMediaGallery());
    // The first image has nothing before it, so the window is 1 + 200 = 201. The missing half is
    // not made up from the other side.
    EXPECT_EQ(model->attachmentMediaGallery()->items.size(), 201);
    EXPECT_FALSE(model->banner());
}

TEST_F(MediaGalleryTest, ItemsTellVideosByNameThenTypeAndHaveAFileOnlyWhenTheVaultDoes)
{
    const MessageRecord message = storeMessage(1);
    struct Case {
        std::optional<QString> name;
        std::optional<QString> mime;
        MediaGalleryItem::Kind kind;
    };
    // The order of the clues matters. A video extension wins over an image type, whatever its
    // case; otherwise a video type decides, even against an image name; with neither clue the item
    // is an image.
    const std::vector<Case> cases{
        {QStringLiteral("clip.MOV"), QStringLiteral("image/jpeg"), MediaGalleryItem::Kind::video},
        {std::nullopt, QStringLiteral("VIDEO/mp4"), MediaGalleryItem::Kind::video},
        {QStringLiteral("a.png"), QStringLiteral("video/mp4"), MediaGalleryItem::Kind::video},
        {QStringLiteral("a.png"), std::nullopt, MediaGalleryItem::Kind::image},
        {std::nullopt, std::nullopt, MediaGalleryItem::Kind::image},
    };
    int index = 0;
    for (const Case& c : cases) {
        const AttachmentRecord record = attach(message, index++, c.name, c.mime);
        // The item is made before the file exists and keeps its empty URL. After the file is
        // written, localAttachmentURL() still finds it from this old item, so it looks again
        // instead of trusting the stored URL.
        const MediaGalleryItem item = model->mediaGalleryItem(record);
        EXPECT_EQ(item.kind, c.kind) << c.name.value_or(QStringLiteral("-")).toStdString();
        EXPECT_FALSE(item.url);
        EXPECT_FALSE(runTask(model->localAttachmentURL(item)));
        writeVaultFile(*record.localPath);
        const QUrl file = QUrl::fromLocalFile(model->vault().url(*record.localPath));
        EXPECT_EQ(model->mediaGalleryItem(record).url, file);
        EXPECT_EQ(runTask(model->localAttachmentURL(item)), file);
    }
    // With nothing but an id there is no attachment to look up, and the answer is an empty URL,
    // not an error.
    MediaGalleryItem bare;
    bare.id = QStringLiteral("x");
    EXPECT_FALSE(runTask(model->localAttachmentURL(bare)));
}

TEST_F(MediaGalleryTest, FallsBackToTheMessagesOwnImages)
{
    // A recalled message has no place in the conversation's gallery: its own images are shown.
    const MessageRecord message = storeMessage(5);
    const AttachmentRecord first = attach(message, 0, QStringLiteral("a.png"));
    const AttachmentRecord second = attach(message, 1, QStringLiteral("b.mp4"), QStringLiteral("video/mp4"));
    storeMessage(6);
    // Recalling takes the message out of the conversation's gallery while its attachments can
    // still be found, which forces the fallback.
    model->store().recallMessage(message.msgID);
    runTask(model->openAttachmentMediaGallery(second.blobID));
    ASSERT_TRUE(model->attachmentMediaGallery());
    const MediaGallerySelection gallery = *model->attachmentMediaGallery();
    ASSERT_EQ(gallery.items.size(), 2);
    EXPECT_EQ(gallery.items[0].id, first.blobID.hex());
    // The fallback lists each attachment as an image and without a message id, even this one,
    // which has a video name and type.
    EXPECT_EQ(gallery.items[1].kind, MediaGalleryItem::Kind::image);
    EXPECT_FALSE(gallery.items[1].msgID);
    EXPECT_EQ(gallery.selectedID, second.blobID.hex());
    EXPECT_FALSE(model->banner());

    // An unknown attachment: the warning, then the fallback's own.
    QStringList shown;
    // The second banner replaces the first, so the texts are collected as they change; the final
    // state would show only the last.
    QObject::connect(model.get(), &AppModel::bannerChanged, [&] {
        if (model->banner())
            shown.append(model->banner()->text);
    });
    // Loading only throws. Opening is what turns the failure into banners, so the list must hold
    // two texts and not more.
    EXPECT_THROW(runTask(model->loadAttachmentMediaGallery(BlobID::random())), MediaGalleryLoadError);
    runTask(model->openAttachmentMediaGallery(BlobID::random()));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown, (QStringList{QString::fromUtf8("媒体列表暂不可用，已尝试打开当前附件"),
                                  QString::fromUtf8("图片列表暂不可用，请重试")}));
    // A failed open leaves the gallery that was already showing in place.
    EXPECT_EQ(model->attachmentMediaGallery(), gallery);
}

TEST_F(MediaGalleryTest, GalleryMessageByIdOrByBlob)
{
    const MessageRecord message = storeMessage(5);
    const AttachmentRecord record = attach(message, 0, QStringLiteral("a.png"));
    MediaGalleryItem item = model->mediaGalleryItem(record);
    EXPECT_EQ(runTask(model->galleryMessage(item))->msgID, message.msgID);
    // Without a message id the look-up goes through the blob to its attachment record and from
    // there to the message.
    item.msgID.reset();
    EXPECT_EQ(runTask(model->galleryMessage(item))->msgID, message.msgID);
    // An unknown blob, and then no blob at all, both give an empty result instead of an error.
    item.blobID = BlobID::random();
    EXPECT_FALSE(runTask(model->galleryMessage(item)));
    item.blobID.reset();
    EXPECT_FALSE(runTask(model->galleryMessage(item)));
}

TEST_F(MediaGalleryTest, DeletingMessagesIsLocalAndThePreviewFollows)
{
    const MessageRecord older = storeMessage(5, QStringLiteral("text"));
    const MessageRecord newest = storeMessage(6);
    const AttachmentRecord record = attach(newest, 0, QStringLiteral("a.png"));
    writeVaultFile(*record.localPath);
    runTask(model->deleteMessages({newest.msgID}));
    EXPECT_FALSE(model->store().fetchMessage(newest.msgID));
    EXPECT_FALSE(model->store().fetchAttachment(record.blobID));
    EXPECT_TRUE(model->vault().fileExists(*record.localPath)); // vault files stay
    // The preview is worked out again from what remains: the older message's text now, and none
    // once that message is deleted too.
    EXPECT_EQ(model->store().fetchConversation(conversationID)->lastPreview, QStringLiteral("text"));
    runTask(model->deleteMessages({older.msgID}));
    EXPECT_FALSE(model->store().fetchConversation(conversationID)->lastPreview);
    // Nothing was delivered or recalled through the engine, so the other side does not learn of
    // the deletion.
    EXPECT_TRUE(fake->delivered.isEmpty() && fake->recalled.isEmpty());
    EXPECT_FALSE(model->banner());
}

// The model can go while a file not yet downloaded is looked for: nothing more is asked of it.
TEST_F(MediaGalleryTest, AFileAskedForAsTheModelGoesIsNotReady)
{
    // Ended first, as the application ends it; the model goes below without a turn of the event loop.
    runTask(model->prepareForTermination());
    // Kept in an optional so that the task can start inside the block below, while the pool is
    // held, and be awaited after the block has ended.
    std::optional<QCoro::Task<QUrl>> asking;
    {
        // The look-up waits for the pool, so the task waits for its answer.
        test::ThreadPoolHold hold;
        // The task runs at once up to its wait for the pool, so the request is under way before
        // the model goes.
        asking.emplace(model->attachmentFileURL(BlobID::random()));
    }
    // Looked up; the answer waits for the event loop, and the model goes first.
    QThreadPool::globalInstance()->waitForDone();
    model.reset();
    try {
        runTask(std::move(*asking));
        ADD_FAILURE() << "no model, no URL";
    } catch (const MediaGalleryLoadError& error) {
        EXPECT_EQ(error.kind(), MediaGalleryLoadError::Kind::unavailable);
    }
}

// Attachment files for the file preview.
TEST_F(MediaGalleryTest, AnAttachmentsFileIsTheVaultsOrTheEnginesDownload)
{
    // Goes through the cases in order: file present, file gone, attachment unknown, engine
    // failing.
    const MessageRecord message = storeMessage(5, QStringLiteral("file"));
    const AttachmentRecord record = attach(message, 0, QStringLiteral("r.pdf"), QStringLiteral("application/pdf"));
    writeVaultFile(*record.localPath);
    const QUrl present = QUrl::fromLocalFile(model->vault().url(*record.localPath));
    EXPECT_EQ(runTask(model->attachmentFileURL(record.blobID)), present);
    // A file already in the vault is returned without asking the engine to download it.
    EXPECT_TRUE(fake->opened.isEmpty());
    // The view is reported to the engine separately from the returned URL, so it may arrive later
    // and is waited for.
    ASSERT_TRUE(waitUntil([&] { return fake->viewed.contains(record.blobID); }));

    // A file gone from the vault is downloaded again; still missing afterwards, it is not ready.
    QFile::remove(present.toLocalFile());
    try {
        runTask(model->attachmentFileURL(record.blobID));
        ADD_FAILURE() << "no file, no URL";
    } catch (const MediaGalleryLoadError& error) {
        EXPECT_EQ(error.kind(), MediaGalleryLoadError::Kind::unavailable);
        EXPECT_EQ(model->userMessage(error), QString::fromUtf8("图片尚未准备好，请重试"));
    }
    // Exactly one download was asked for. The fake put no file in the vault, so the second look
    // failed as well.
    EXPECT_EQ(fake->opened, QList<BlobID>{record.blobID});
    const BlobID unknown = BlobID::random();
    EXPECT_THROW(runTask(model->attachmentFileURL(unknown)), MediaGalleryLoadError);
    // A blob without a record is still passed to the engine before the call gives up.
    EXPECT_EQ(fake->opened.last(), unknown);
    // The engine's own error comes through unchanged.
    fake->openError = std::make_exception_ptr(std::runtime_error("gone"));
    EXPECT_THROW(runTask(model->attachmentFileURL(unknown)), std::runtime_error);
}

TEST_F(MediaGalleryTest, FileInfoNamesByRecordThenVaultFileThenBlob)
{
    const MessageRecord message = storeMessage(5, QStringLiteral("file"));
    const AttachmentRecord named = attach(message, 0, QStringLiteral("r.pdf"));
    AttachmentRecord local = attach(message, 1, std::nullopt);
    local.size = 42;
    // The record is changed and saved again under the same blob, with a path whose last part
    // differs from the blob id, so the source of the name can be told.
    local.localPath = QStringLiteral("files/kept.bin");
    model->store().saveAttachment(local);
    writeVaultFile(*local.localPath);
    const AttachmentRecord bare = attach(message, 2, std::nullopt);
    EXPECT_EQ(runTask(model->attachmentFileInfo(named.blobID))->name, QStringLiteral("r.pdf"));
    // The name is the last part of the path, and the size is the record's 42, not the single byte
    // on disk.
    EXPECT_EQ(runTask(model->attachmentFileInfo(local.blobID)), (AppModel::AttachmentFileInfo{QStringLiteral("kept.bin"), 42}));
    // This record has a path too, but no file was written there, so the name falls back to the
    // blob id.
    EXPECT_EQ(runTask(model->attachmentFileInfo(bare.blobID))->name, bare.blobID.hex());
    EXPECT_FALSE(runTask(model->attachmentFileInfo(BlobID::random())));
    // Asking for details must have no side effects: no download is started and nothing is marked
    // as viewed.
    EXPECT_TRUE(fake->opened.isEmpty() && fake->viewed.isEmpty());
}

} // namespace
} // namespace tessarin::test
