/*
 * Checks how the model finds, lists, measures and cleans up attachment files, and also covers
 * clearing history, failure banners and applying preferences. SetUp registers an account and
 * stores one image message; tests then attach rows to that message and, where needed, write real
 * files into the vault with an age counted back from the test clock. Model tasks are run to their
 * end before the store, the disk, the banner or the fakes are inspected.
 */
#include "tests/model/ModelFixture.h"

#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QDir>
#include <QFile>

namespace tessarin::test {
namespace {

using namespace std::chrono_literals;

// The test framework builds a new fixture for each test, so the peer, the conversation and the
// message are fresh every time.
class AttachmentFilesTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        conversationID = ConversationID::random();
        // The conversation row goes in before the message that refers to it by ID.
        model->store().saveConversation(ConversationRecord::make(conversationID, ConversationKind::direct, peer));
        message.msgID = MessageID::random();
        message.convID = conversationID;
        message.senderUserID = peer;
        message.senderDeviceID = DeviceID::random();
        message.envID = 5;
        message.sentAt = clock->nowMillis();
        message.kind = QStringLiteral("image");
        model->store().storeMessage(message, true, QStringLiteral("[图片]"));
    }

    // An attachment of the message; with `present` its file exists in the vault.
    AttachmentRecord attachment(int index, bool present, qint64 ageMillis = 0)
    {
        AttachmentRecord record;
        record.blobID = BlobID::random();
        record.msgID = message.msgID;
        record.convID = conversationID;
        record.idx = index;
        // Set even when `present` is false, so the row then names a file that the vault does not
        // have.
        record.localPath = AttachmentVault::relativePath(record.blobID, QStringLiteral("p.png"));
        record.state = present ? AttachmentState::ready : AttachmentState::pending;
        model->store().saveAttachment(record);
        if (present)
            writeVaultFile(*record.localPath, ageMillis);
        return record;
    }
    QString writeVaultFile(const QString& relative, qint64 ageMillis)
    {
        const QString path = model->vault().url(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The fixed size matters: the byte totals expected by the clean-up test are multiples of
        // 1000.
        file.write(QByteArray(1000, 'x'));
        // Flushed before the time is set; data still buffered would be written on close and move
        // the modification time again.
        file.flush();
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(clock->nowMillis() - ageMillis, Qt::UTC),
                         QFileDevice::FileModificationTime);
        file.close();
        return path;
    }

    UserID peer = UserID::random();
    ConversationID conversationID;
    MessageRecord message;
};

TEST_F(AttachmentFilesTest, GalleryListsTheMessageImagesWithTheChosenOneSelected)
{
    std::vector<AttachmentRecord> records;
    // Indexes 0 and 2 get a file; 1 and 3 are only pending rows.
    for (int i = 0; i < 4; ++i)
        records.push_back(attachment(i, i % 2 == 0));
    // Index 1 has no file, so this also shows that a missing image can be chosen and is listed
    // without a URL.
    runTask(model->openMessageImageGallery(records[1].blobID));
    ASSERT_TRUE(model->attachmentMediaGallery());
    const MediaGallerySelection gallery = *model->attachmentMediaGallery();
    ASSERT_EQ(gallery.items.size(), 4);
    EXPECT_EQ(gallery.selectedID, records[1].blobID.hex());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(gallery.items[i].id, records[std::size_t(i)].blobID.hex());
        EXPECT_EQ(gallery.items[i].url.has_value(), i % 2 == 0);
    }

    // An ID that belongs to no message must leave the open gallery as it was and only raise the
    // banner.
    runTask(model->openMessageImageGallery(BlobID::random()));
    EXPECT_EQ(model->attachmentMediaGallery(), gallery);
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("图片列表暂不可用，请重试"));
}

TEST_F(AttachmentFilesTest, LocalAndPreviewFilesExistOnlyWhenTheVaultHasThem)
{
    AttachmentRecord record = attachment(0, false);
    // Set on this copy after the row was saved, so the test relies on the model taking the path
    // from the record it is handed.
    record.thumbPath = QStringLiteral("th/thumb.jpg");
    EXPECT_FALSE(model->attachmentLocalFileURL(record));
    EXPECT_FALSE(model->attachmentPreviewFileURL(record));
    writeVaultFile(*record.thumbPath, 0);
    EXPECT_FALSE(model->attachmentLocalFileURL(record));
    EXPECT_EQ(model->attachmentPreviewFileURL(record), QUrl::fromLocalFile(model->vault().url(*record.thumbPath)));
}

TEST_F(AttachmentFilesTest, CleanUpRemovesOnlyOldUnreferencedFiles)
{
    // Two hours old, like the loose file below, so only its row protects it from the clean-up.
    attachment(0, true, 2 * 3600 * 1000); // referenced by its row
    const BlobID loose = BlobID::random();
    const QString oldFile = writeVaultFile(AttachmentVault::relativePath(loose, QStringLiteral("a.bin")), 2 * 3600 * 1000);
    const BlobID recent = BlobID::random();
    // Unreferenced as well, but only 30 minutes old, so its age alone must save it.
    const QString youngFile = writeVaultFile(AttachmentVault::relativePath(recent, QStringLiteral("b.bin")), 30 * 60 * 1000);

    const SettingsStorageUsage usage = runTask(model->storageUsage());
    EXPECT_GT(usage.databaseBytes, 0);
    // Three files of 1000 bytes each, whether referenced or not.
    EXPECT_EQ(usage.attachmentBytes, 3000);

    // The result is the number of bytes freed. Exactly 1000 means one file went; 2000 would mean
    // the referenced one had been removed too.
    EXPECT_EQ(runTask(model->cleanUnreferencedAttachments()), 1000);
    EXPECT_FALSE(QFile::exists(oldFile));
    EXPECT_TRUE(QFile::exists(youngFile));
}

TEST_F(AttachmentFilesTest, ClearingAllHistoryKeepsConversationsAndClosesTheOpenOne)
{
    // Selected first so that clearing has an open conversation to close.
    model->setSelectedConversation(conversationID);
    runTask(model->clearAllHistory());
    EXPECT_FALSE(model->selectedConversation());
    EXPECT_TRUE(model->messages().empty());
    EXPECT_EQ(notifications->clearAllCalls, 1);
    const auto conversation = model->store().fetchConversation(conversationID);
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->unreadCount, 0);
    EXPECT_FALSE(conversation->lastPreview);
    EXPECT_FALSE(model->store().fetchMessage(message.msgID));
}

TEST_F(AttachmentFilesTest, DownloadAndOpenFailuresShowTheirBanners)
{
    // The fake's openAttachment() throws this, so the download has to reach the engine for the
    // banner to appear. The banner shows a general text and not "expired".
    fake->openError = std::make_exception_ptr(std::runtime_error("expired"));
    runTask(model->downloadAttachment(BlobID::random()));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("下载失败：操作未完成，请重试。"));
    runTask(model->openAttachmentFile(QUrl::fromLocalFile(QStringLiteral("/nowhere/file.pdf"))));
    EXPECT_TRUE(model->banner()->text.startsWith(QString::fromUtf8("打开文件失败：")));
}

TEST_F(AttachmentFilesTest, PreferenceChangesReachTheEngineAndTheNotifications)
{
    const ModelPreferences old = preferences->values();
    ModelPreferences changed = old;
    changed.downloadLimitMB = 5000;
    changed.notificationsEnabled = false;
    preferences->setValues(changed);
    runTask(model->applyPreferences(old));
    // The limit is capped: 5000 MB would be 5,000,000,000 bytes, but the engine gets 1024 times
    // 1,000,000.
    EXPECT_EQ(fake->downloads->maximumBytes, 1'024'000'000);
    EXPECT_EQ(notifications->clearAllCalls, 1);
    EXPECT_FALSE(notifications->badges.isEmpty());

    ModelPreferences onlyShortcut = changed;
    onlyShortcut.toggleWindowShortcut = QStringLiteral("13/shift+command/W");
    // Notifications come back on in this step too, so the count staying at 1 covers switching them
    // on as well as changing the shortcut.
    onlyShortcut.notificationsEnabled = true;
    preferences->setValues(onlyShortcut);
    runTask(model->applyPreferences(changed));
    EXPECT_EQ(notifications->clearAllCalls, 1);
}

} // namespace
} // namespace tessarin::test
