// Favorites through the model and the real session engine against the reference server.

#include "Tessarin/Model/SessionEngine.h"
#include "tests/e2e/model/ModelInstallation.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tessarin::test {
namespace {

// A file that cannot be opened reads as empty, which fails the comparisons below because the
// expected content is not empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FavoritesEndToEndTest : public ::testing::Test {
protected:
    FavoritesEndToEndTest() : server(withTestControl()) { EXPECT_TRUE(server.listen()); }

    // Static because the constructor calls it to build `server`, before the fixture's members
    // exist. The option is set for `server.control()`, through which the test changes the quota.
    static testserver::ServerOptions withTestControl()
    {
        testserver::ServerOptions options;
        options.testControl = true;
        return options;
    }

    QString bannerText() const { return ann.model->banner() ? ann.model->banner()->text : QString(); }

    // Declared before the installations, so it is destroyed after them and outlives their
    // sessions.
    testserver::TestServer server;
    ModelInstallation ann, bob;
    TempFolder files;
};

// Favorites the same file message twice, first with room on the server and then with none. The pin
// tells the outcomes apart: present after an upload, absent when the favorite stays local.
TEST_F(FavoritesEndToEndTest, AFavoriteUploadsAndTheQuotaKnobKeepsItLocal)
{
    ann.registerAccount(server.baseUrl(), QStringLiteral("ann"));
    bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
    ASSERT_TRUE(runTask(ann.model->addFriend(bob.model->identity()->userID.hex())));
    const ConversationID conversation = *ann.model->selectedConversation();
    ASSERT_TRUE(waitUntil([&] { return ann.model->conversations().size() == 1; }));

    // 12 bytes repeated 5000 times make a file of 60000 bytes.
    const QByteArray content = QByteArray("favorite me ").repeated(5000);
    const QString path = files.filePath(QStringLiteral("plan.txt"));
    {
        // The inner scope closes the file, so its content is flushed to disk before the attachment
        // is read.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ASSERT_TRUE(runTask(ann.model->sendAttachment(QUrl::fromLocalFile(path), conversation))) << bannerText().toStdString();
    std::optional<MessageRecord> sent;
    // The sent message is picked out of the model's list by its kind, since favoriting takes the
    // whole record.
    ASSERT_TRUE(waitUntil([&] {
        for (const MessageRecord& message : ann.model->messages())
            if (message.kind == QLatin1String("file"))
                sent = message;
        return sent.has_value();
    }));

    // Saved with its own sealed copy on the server.
    runTask(ann.model->favoriteMessage(*sent));
    EXPECT_EQ(bannerText(), QString::fromUtf8("已收藏"));
    ASSERT_TRUE(waitUntil([&] { return ann.model->favorites().size() == 1; }));
    const FavoriteRecord uploaded = ann.model->favorites().front();
    EXPECT_EQ(uploaded.kind, FavoriteKind::file);
    EXPECT_EQ(uploaded.title, QStringLiteral("plan.txt"));
    EXPECT_TRUE(uploaded.pin.has_value());
    const std::optional<QUrl> local = ann.model->favoriteLocalFileURL(uploaded);
    ASSERT_TRUE(local);
    EXPECT_EQ(readAll(local->toLocalFile()), content);
    // Without this device's copy the file comes back from the server.
    ASSERT_TRUE(QFile::remove(local->toLocalFile()));
    const QString fetched = runTask(ann.model->session().openFavorite(uploaded.favID));
    EXPECT_EQ(readAll(fetched), content);

    // The server's quota refuses the next copy: the favorite stays on this device, with its file.
    server.control()->setFavoriteQuotaBytes(0);
    runTask(ann.model->favoriteMessage(*sent));
    EXPECT_EQ(bannerText(), QString::fromUtf8("收藏空间已满（500 MB），这条收藏只保存在本机"));
    ASSERT_TRUE(waitUntil([&] { return ann.model->favorites().size() == 2; }));
    // The order of the list is not relied on: of the two favorites, the one whose ID is not the
    // uploaded one's is the new one.
    const FavoriteRecord kept = ann.model->favorites().front().favID == uploaded.favID ? ann.model->favorites().back()
                                                                                  : ann.model->favorites().front();
    EXPECT_FALSE(kept.pin.has_value());
    const std::optional<QUrl> keptFile = ann.model->favoriteLocalFileURL(kept);
    ASSERT_TRUE(keptFile);
    // The local file must hold the full content, as this favorite has no server copy to fetch it
    // from.
    EXPECT_EQ(readAll(keptFile->toLocalFile()), content);
}

} // namespace
} // namespace tessarin::test
