// The model over the real session engine against the in-process reference server.

#include "TessarinKit/Vault/AttachmentVault.h"
#include "tests/e2e/model/ModelInstallation.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRandomGenerator>

namespace tessarin::test {
namespace {

using Installation = ModelInstallation;

// Each test gets a fresh server, since gtest builds a new fixture per test. The installations are
// locals of the test body, so they are destroyed before the server they talk to.
class ModelEndToEndTest : public ::testing::Test {
protected:
    // EXPECT, because a fatal gtest assertion cannot be used in a constructor; if listening fails
    // the test is marked failed, but its body still runs.
    ModelEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }

    void registerUser(Installation& user, const QString& name) { user.registerAccount(server.baseUrl(), name); }

    testserver::TestServer server;
};

// A file that cannot be opened reads as empty bytes, so comparing it with a non-empty original
// fails as a plain mismatch.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The seed fixes the pixels, so a picture is the same on every run, and different seeds give
// pictures that cannot be mistaken for each other.
QImage noise(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores one 32-bit word per pixel with the top byte expected to be 0xFF,
        // hence the cast and the OR below.
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    return image;
}

TEST_F(ModelEndToEndTest, RegisterChatBothWaysAndRestoreAfterRestart)
{
    Installation ann;
    Installation bob;
    registerUser(ann, QStringLiteral("ann"));
    registerUser(bob, QStringLiteral("bob"));
    const UserID annID = ann.model->identity()->userID;

    // sendText names no conversation and goes to the selected one, so this has to come first:
    // adding the friend also selects the chat with them.
    ASSERT_TRUE(runTask(ann.model->addFriend(bob.model->identity()->userID.hex())));
    runTask(ann.model->sendText(QStringLiteral("hello bob")));
    ASSERT_TRUE(waitUntil([&] { return ann.windowHas(QStringLiteral("hello bob")); }));

    // Bob's list shows the new conversation, unread; opening it shows the message.
    ASSERT_TRUE(waitUntil([&] {
        return !bob.model->conversations().empty() && bob.model->conversations().front().unreadCount == 1;
    }));
    const ConversationID conversation = bob.model->conversations().front().convID;
    bob.model->setSelectedConversation(conversation);
    bob.model->setVisibleConversation(conversation);
    ASSERT_TRUE(waitUntil([&] { return bob.windowHas(QStringLiteral("hello bob")); }));
    // The contacts reload after the first message on their own; until then the title is the short id.
    EXPECT_TRUE(waitUntil([&] { return bob.model->conversationTitle(conversation) == QStringLiteral("ann"); }));
    // Acts on the conversation selected above. The list is read again after the store changes, so
    // the count is waited for instead of checked at once.
    runTask(bob.model->markConversationRead());
    ASSERT_TRUE(waitUntil([&] { return bob.model->conversations().front().unreadCount == 0; }));

    runTask(bob.model->sendText(QStringLiteral("hi ann")));
    ASSERT_TRUE(waitUntil([&] { return ann.windowHas(QStringLiteral("hi ann")); }));

    // A restart restores the account from the keychain and the database, without registering.
    ann.close();
    // The same installation starts on its old data. Nothing here calls registerUser, so the
    // identity checked below can only come from what was stored.
    ann.start(server.baseUrl());
    EXPECT_EQ(ann.model->phase(), AppPhase::ready());
    EXPECT_TRUE(ann.model->restoredSessionOnLaunch());
    EXPECT_EQ(ann.model->identity()->userID, annID);
    ann.waitConnected();
    ASSERT_TRUE(waitUntil([&] { return ann.model->conversations().size() == 1; }));
    // The message window follows the selection, so the conversation is selected again before its
    // messages are looked for.
    ann.model->setSelectedConversation(ann.model->conversations().front().convID);
    ASSERT_TRUE(waitUntil([&] { return ann.windowHas(QStringLiteral("hi ann")); }));
}

TEST_F(ModelEndToEndTest, FilesAndPicturesReachThePeerByteForByte)
{
    Installation ann;
    Installation bob;
    registerUser(ann, QStringLiteral("ann"));
    registerUser(bob, QStringLiteral("bob"));
    ASSERT_TRUE(runTask(ann.model->addFriend(bob.model->identity()->userID.hex())));
    // Dereferenced unchecked: this relies on addFriend having left the new conversation selected.
    const ConversationID conversation = *ann.model->selectedConversation();
    ASSERT_TRUE(waitUntil([&] { return ann.model->conversations().size() == 1; }));

    TempFolder files;
    // 2097169 bytes, 17 more than two whole MiB, so the content does not end on a MiB boundary.
    // The buffer starts uninitialized and the loop below fills every byte from a fixed seed.
    QByteArray document(2 * 1048576 + 17, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& byte : document)
        byte = char(random.generate() & 0xFF);
    const QString documentPath = files.filePath(QStringLiteral("report.bin"));
    {
        // The inner block closes the file, which flushes it, before sendAttachment reads it from
        // disk.
        QFile file(documentPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document);
    }
    QStringList pictures;
    for (int i = 0; i < 3; ++i) {
        pictures.append(files.filePath(QStringLiteral("picture%1.png").arg(i)));
        ASSERT_TRUE(noise(64 + i, 48, quint32(i + 1)).save(pictures.last()));
    }

    // One file, one picture alone and a run of two pictures as one image group.
    EXPECT_TRUE(runTask(ann.model->sendAttachment(QUrl::fromLocalFile(documentPath), conversation)))
        << ann.model->banner().value_or(AppBanner{}).text.toStdString();
    EXPECT_TRUE(runTask(ann.model->sendAttachment(QUrl::fromLocalFile(pictures[0]), conversation)));
    const QList<QUrl> unsent = runTask(ann.model->sendImageGroup(
        {QUrl::fromLocalFile(pictures[1]), QUrl::fromLocalFile(pictures[2])}, conversation));
    EXPECT_TRUE(unsent.isEmpty());
    EXPECT_FALSE(ann.model->banner().has_value()) << ann.model->banner().value_or(AppBanner{}).text.toStdString();
    EXPECT_TRUE(ann.model->uploads().isEmpty());
    // Four records: the document, the single picture and the two pictures of the group.
    ASSERT_TRUE(waitUntil([&] { return ann.model->attachments().size() == 4; }));

    // Ann's conversation id is used on Bob's side as it is: both installations know the chat by
    // the same id.
    bob.model->setSelectedConversation(conversation);
    bob.model->setVisibleConversation(conversation);
    ASSERT_TRUE(waitUntil([&] { return bob.model->attachments().size() == 4; }));

    // Each of Bob's files, fetched through the model, is the file Ann's side sealed: the file
    // and the image group byte for byte; the single picture as the engine re-encoded it.
    const AppModel::AttachmentMap arrived = bob.model->attachments(); // the map changes as files arrive
    for (const AttachmentRecord& received : arrived) {
        runTask(bob.model->downloadAttachment(received.blobID));
        EXPECT_FALSE(bob.model->banner().has_value()) << bob.model->banner().value_or(AppBanner{}).text.toStdString();
        const QUrl url = runTask(bob.model->attachmentFileURL(received.blobID));
        // The blob id is the same on both sides and pairs the two records. The comparison is with
        // Ann's vault copy, not her source file, because the single picture was re-encoded.
        const AttachmentRecord sent = ann.model->attachments().value(received.blobID);
        ASSERT_TRUE(sent.localPath.has_value()) << received.name.value_or(QString()).toStdString();
        EXPECT_EQ(readAll(url.toLocalFile()), readAll(ann.model->vault().url(*sent.localPath)));
    }
    // Searches the live map on every call and returns a copy, so the waits below see a path as
    // soon as the model has it; an unknown name gives nullopt.
    const auto named = [&](const QString& name) {
        for (const AttachmentRecord& record : bob.model->attachments())
            if (record.name == name)
                return std::optional<AttachmentRecord>(record);
        return std::optional<AttachmentRecord>();
    };
    ASSERT_TRUE(named(QStringLiteral("report.bin")));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("report.bin"))->localPath.has_value(); }));
    EXPECT_EQ(readAll(bob.model->vault().url(*named(QStringLiteral("report.bin"))->localPath)), document);
    // Starts at 1: picture 0 went alone and was re-encoded, so it would not match its source file.
    for (int i = 1; i < 3; ++i) {
        const QString name = QStringLiteral("picture%1.png").arg(i);
        ASSERT_TRUE(named(name)) << name.toStdString();
        ASSERT_TRUE(waitUntil([&] { return named(name)->localPath.has_value(); }));
        EXPECT_EQ(readAll(bob.model->vault().url(*named(name)->localPath)), readAll(pictures[i]));
    }
}

} // namespace
} // namespace tessarin::test
