// Favorites through the model and the real session engine against the reference server.

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/SessionEngine.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThreadPool>

namespace tessarin::test {
namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FavoritesEndToEndTest : public ::testing::Test {
protected:
    FavoritesEndToEndTest() : server(withTestControl()) { EXPECT_TRUE(server.listen()); }
    ~FavoritesEndToEndTest() override
    {
        for (std::unique_ptr<AppModel>* model : {&ann, &bob}) {
            if (*model)
                runTask((*model)->prepareForTermination());
            model->reset();
        }
        QThreadPool::globalInstance()->waitForDone();
    }

    static testserver::ServerOptions withTestControl()
    {
        testserver::ServerOptions options;
        options.testControl = true;
        return options;
    }

    std::unique_ptr<AppModel> registered(const TempFolder& folder, const QString& name)
    {
        AppModelEnvironment environment;
        environment.dataRoot = folder.path();
        environment.keychain = std::make_shared<MemoryKeychainBackend>();
        environment.networkMonitor = new ManualNetworkPathMonitor;
        auto model = std::make_unique<AppModel>(QUrl(server.baseUrl()), environment);
        runTask(model->start());
        runTask(model->registerAccount(QStringLiteral("invite"), name));
        EXPECT_EQ(model->phase(), AppPhase::ready());
        EXPECT_TRUE(waitUntil([&] { return model->connection() == ChatConnectionState::connected(); }, 30000));
        return model;
    }

    QString bannerText() const { return ann->banner() ? ann->banner()->text : QString(); }

    testserver::TestServer server;
    TempFolder annFolder, bobFolder, files;
    std::unique_ptr<AppModel> ann, bob;
};

TEST_F(FavoritesEndToEndTest, AFavoriteUploadsAndTheQuotaKnobKeepsItLocal)
{
    ann = registered(annFolder, QStringLiteral("ann"));
    bob = registered(bobFolder, QStringLiteral("bob"));
    ASSERT_TRUE(runTask(ann->addFriend(bob->identity()->userID.hex())));
    const ConversationID conversation = *ann->selectedConversation();
    ASSERT_TRUE(waitUntil([&] { return ann->conversations().size() == 1; }));

    const QByteArray content = QByteArray("favorite me ").repeated(5000);
    const QString path = files.filePath(QStringLiteral("plan.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ASSERT_TRUE(runTask(ann->sendAttachment(QUrl::fromLocalFile(path), conversation))) << bannerText().toStdString();
    std::optional<MessageRecord> sent;
    ASSERT_TRUE(waitUntil([&] {
        for (const MessageRecord& message : ann->messages())
            if (message.kind == QLatin1String("file"))
                sent = message;
        return sent.has_value();
    }));

    // Saved with its own sealed copy on the server.
    runTask(ann->favoriteMessage(*sent));
    EXPECT_EQ(bannerText(), QString::fromUtf8("已收藏"));
    ASSERT_TRUE(waitUntil([&] { return ann->favorites().size() == 1; }));
    const FavoriteRecord uploaded = ann->favorites().front();
    EXPECT_EQ(uploaded.kind, FavoriteKind::file);
    EXPECT_EQ(uploaded.title, QStringLiteral("plan.txt"));
    EXPECT_TRUE(uploaded.pin.has_value());
    const std::optional<QUrl> local = ann->favoriteLocalFileURL(uploaded);
    ASSERT_TRUE(local);
    EXPECT_EQ(readAll(local->toLocalFile()), content);
    // Without this device's copy the file comes back from the server.
    ASSERT_TRUE(QFile::remove(local->toLocalFile()));
    const QString fetched = runTask(ann->session().openFavorite(uploaded.favID));
    EXPECT_EQ(readAll(fetched), content);

    // The server's quota refuses the next copy: the favorite stays on this device, with its file.
    server.control()->setFavoriteQuotaBytes(0);
    runTask(ann->favoriteMessage(*sent));
    EXPECT_EQ(bannerText(), QString::fromUtf8("收藏空间已满（500 MB），这条收藏只保存在本机"));
    ASSERT_TRUE(waitUntil([&] { return ann->favorites().size() == 2; }));
    const FavoriteRecord kept = ann->favorites().front().favID == uploaded.favID ? ann->favorites().back()
                                                                                  : ann->favorites().front();
    EXPECT_FALSE(kept.pin.has_value());
    const std::optional<QUrl> keptFile = ann->favoriteLocalFileURL(kept);
    ASSERT_TRUE(keptFile);
    EXPECT_EQ(readAll(keptFile->toLocalFile()), content);
}

} // namespace
} // namespace tessarin::test
