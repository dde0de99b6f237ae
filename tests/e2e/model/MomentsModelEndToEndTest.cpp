// The moments of three users' models over the real session engine and the reference server.

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QImage>
#include <QThreadPool>

namespace tessarin::test {
namespace {

// Real time, but every wait of the moments poll and change notices is cut to a tenth of a
// second, so a test sees several poll passes without waiting five minutes for each.
class ShortWaitClock final : public SessionClock {
public:
    qint64 nowMillis() const override { return QDateTime::currentMSecsSinceEpoch(); }
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop) override
    {
        return m_system.sleep(std::min(duration, std::chrono::milliseconds(100)), std::move(stop));
    }

private:
    SystemClock m_system;
};

struct Installation {
    TempFolder folder;
    std::shared_ptr<MemoryKeychainBackend> keychain = std::make_shared<MemoryKeychainBackend>();
    std::unique_ptr<AppModel> model;

    void open(const QString& server)
    {
        AppModelEnvironment environment;
        environment.dataRoot = folder.path();
        environment.keychain = keychain;
        environment.networkMonitor = new ManualNetworkPathMonitor;
        environment.momentsClock = std::make_shared<ShortWaitClock>();
        model = std::make_unique<AppModel>(QUrl(server), environment);
        runTask(model->start());
    }
    void signUp(const QString& name)
    {
        runTask(model->registerAccount(QStringLiteral("invite"), name));
        ASSERT_EQ(model->phase(), AppPhase::ready());
        ASSERT_TRUE(waitUntil([&] { return model->connection() == ChatConnectionState::connected(); }));
    }
    MomentsModel& moments() { return model->moments(); }
    UserID id() const { return model->identity()->userID; }
    std::optional<MomentItem> item(const QString& text)
    {
        for (const MomentItem& entry : moments().momentItems()) {
            if (entry.text == text)
                return entry;
        }
        return std::nullopt;
    }
    QUrl picture(const QString& name, QColor colour)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return QUrl::fromLocalFile(path);
    }
    ~Installation()
    {
        if (model)
            runTask(model->prepareForTermination());
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
};

class MomentsModelEndToEndTest : public ::testing::Test {
protected:
    MomentsModelEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }

    void join(Installation& user, const QString& name)
    {
        user.open(server.baseUrl());
        user.signUp(name);
    }
    // Both add each other and exchange a message, as friends do before they share moments.
    void befriend(Installation& one, Installation& other)
    {
        ASSERT_TRUE(runTask(one.model->addFriend(other.id().hex())));
        runTask(one.model->sendText(QStringLiteral("hi")));
        ASSERT_TRUE(runTask(other.model->addFriend(one.id().hex())));
        runTask(other.model->sendText(QStringLiteral("hello")));
        ASSERT_TRUE(waitUntil([&] { return one.model->contacts().contains(other.id()); }));
        ASSERT_TRUE(waitUntil([&] { return other.model->contacts().contains(one.id()); }));
    }
    // Refreshes until the reader's feed shows the post with its images.
    bool showsPost(Installation& reader, const QString& text, int images)
    {
        return waitUntil(
            [&] {
                if (!reader.moments().momentsLoading())
                    (void)reader.moments().refreshMoments();
                const std::optional<MomentItem> entry = reader.item(text);
                return entry && entry->imagePaths.size() == images;
            },
            30000);
    }

    testserver::TestServer server;
};

TEST_F(MomentsModelEndToEndTest, APostReachesTheFriendOnlyAndItsInteractionsReachTheAuthor)
{
    Installation ann;
    Installation bob;
    Installation cid;
    join(ann, QStringLiteral("ann"));
    join(bob, QStringLiteral("bob"));
    join(cid, QStringLiteral("cid"));
    befriend(ann, bob);

    // Ann publishes to all her contacts; Bob's change notices refresh his feed with both images: one
    // refresh for the post, not one per image. Her first post also sends Bob the key of her moments,
    // and its arrival asks for a refresh too; it shares the server's notice's refresh only when the
    // two come within the coalescing delay, which a slow machine need not keep.
    int refreshes = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&bob.moments(), &MomentsModel::momentsLoadingChanged, [&] {
            if (bob.moments().momentsLoading())
                ++refreshes;
        });
    const QList<QUrl> images{ann.picture(QStringLiteral("a.png"), Qt::red), ann.picture(QStringLiteral("b.png"), Qt::blue)};
    ASSERT_TRUE(runTask(ann.moments().publishMoment(QStringLiteral("春天"), images, std::nullopt, std::nullopt,
                                                    std::nullopt)));
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<MomentItem> entry = bob.item(QStringLiteral("春天"));
            return entry && entry->imagePaths.size() == 2;
        },
        30000));
    ASSERT_TRUE(waitUntil([&] { return !bob.moments().momentsLoading(); }));
    QObject::disconnect(counting);
    EXPECT_GE(refreshes, 1);
    EXPECT_LE(refreshes, 2);
    const MomentItem seen = *bob.item(QStringLiteral("春天"));
    EXPECT_EQ(seen.authorName, QStringLiteral("ann"));
    ASSERT_TRUE(waitUntil([&] { return bob.moments().momentReminderUserID() == ann.id(); }));

    // Cid is no friend: nothing reaches him.
    runTask(cid.moments().refreshMoments());
    EXPECT_TRUE(cid.moments().momentItems().isEmpty());

    // Bob likes and comments; Ann's poll brings both in as unread.
    runTask(bob.moments().setMomentLiked(seen.id, true));
    ASSERT_TRUE(runTask(bob.moments().commentOnMoment(seen.id, QStringLiteral("好看"), std::nullopt)));
    ASSERT_TRUE(waitUntil(
        [&] {
            return ann.model->momentActivityUnreadCount() == 2 && ann.model->momentActivityDirectUnreadCount() == 2;
        },
        30000));
    runTask(ann.moments().markAllMomentActivityRead());
    EXPECT_EQ(ann.model->momentActivityUnreadCount(), 0);
    EXPECT_EQ(ann.model->momentActivityDirectUnreadCount(), 0);

    // Ann deletes the post; Bob's next refresh drops it.
    ASSERT_TRUE(runTask(ann.moments().deleteMomentPost(seen.id)));
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!bob.moments().momentsLoading())
                (void)bob.moments().refreshMoments();
            return !bob.item(QStringLiteral("春天"));
        },
        30000));

    // Another account on Bob's model after a logout: the hint and the activity still work.
    AppModel::LogoutOptions leave;
    leave.confirmDeregister = true; // Bob's only device: the account goes with it
    runTask(bob.model->performLogout(leave));
    bob.signUp(QStringLiteral("dan"));
    befriend(ann, bob);
    ASSERT_TRUE(runTask(ann.moments().publishMoment(QStringLiteral("又见面"), {}, std::nullopt, std::nullopt,
                                                    std::nullopt)));
    ASSERT_TRUE(showsPost(bob, QStringLiteral("又见面"), 0));
    ASSERT_TRUE(waitUntil([&] {
        return bob.moments().momentFeedLatestUnseen() && bob.moments().momentFeedLatestUnseen()->authorUserID == ann.id();
    }));
    ASSERT_TRUE(runTask(bob.moments().publishMoment(QStringLiteral("dan 的动态"), {}, std::nullopt, std::nullopt,
                                                    std::nullopt)));
    ASSERT_TRUE(showsPost(ann, QStringLiteral("dan 的动态"), 0));
    ASSERT_TRUE(runTask(ann.moments().commentOnMoment(ann.item(QStringLiteral("dan 的动态"))->id,
                                                      QStringLiteral("欢迎"), std::nullopt)));
    ASSERT_TRUE(waitUntil([&] { return bob.model->momentActivityUnreadCount() == 1; }, 30000));
}

} // namespace
} // namespace tessarin::test
