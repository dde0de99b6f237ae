// Moments figures of the application model on a generated store: rebuilding the feed's items
// for 50, 1,000 and 10,000 loaded posts (with the store reads apart), and 100 image callbacks
// in a row, each of which rebuilds the loaded page.
//
//     moments_model_bench [folder]   (default: a new folder under the current directory, removed afterwards)
//
// Generation writes 10,000 posts with 4 images, 5 likes and 3 comments each straight through one
// keyed connection; the model restores the account through the real session engine offline.
#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/Database/Connection.h"
#include "bench/support/BenchLoop.h"
#include "bench/support/MomentPosts.h"
#include "bench/support/OfflineModel.h"
#include "bench/support/SeededAccount.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <vector>

using namespace tessarin;
using tessarin::bench::awaitTask;
using tessarin::bench::elapsedMs;

namespace {

constexpr int kPosts = 10'000;
constexpr int kImages = 4;
constexpr int kLikes = 5;
constexpr int kComments = 3;
constexpr qint64 kStart = 1'700'000'000'000;

// Writes the posts into the account's store; every image has a file in the vault.
void generate(const bench::SeededAccount& account, const QString& vault)
{
    auto db = Connection::open(account.databasePath);
    DatabaseKey::fromHex(account.keyHex)->apply(*db);
    const LocalIdentity& identity = account.identity;
    QDir().mkpath(vault);
    std::vector<QString> files;
    std::vector<UserID> friends;
    for (int f = 0; f < 50; ++f)
        friends.push_back(UserID::random());
    QElapsedTimer timer;
    timer.start();
    db->execute("BEGIN IMMEDIATE");
    for (int p = 0; p < kPosts; ++p) {
        MomentPostRecord post;
        post.postID = PostID::random();
        post.authorUserID = p % 5 == 0 ? identity.userID : friends[std::size_t(p) % friends.size()];
        post.createdAt = kStart + p;
        post.text = QStringLiteral("第 %1 条动态").arg(p);
        for (QString& file : bench::insertMomentPost(*db, post, kImages, kLikes, kComments, friends, p))
            files.push_back(std::move(file));
    }
    db->execute("COMMIT");
    QDir().mkpath(QDir(vault).filePath(QStringLiteral("moments")));
    for (const QString& file : files) {
        QFile image(QDir(vault).filePath(file));
        if (image.open(QIODevice::WriteOnly))
            image.write("x");
    }
    std::fprintf(stderr, "generated %d posts with %d images, %d likes and %d comments each in %.1f s\n", kPosts,
                 kImages, kLikes, kComments, double(timer.elapsed()) / 1000.0);
}
} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    QCoreApplication app(argc, argv);
    const bench::BenchFolder folder(QStringLiteral("moments-bench-XXXXXX"), argc > 1 ? argv[1] : nullptr);
    const QString root = folder.path();
    auto keychain = std::make_shared<MemoryKeychainBackend>();
    const bench::SeededAccount account = bench::seedEmptyAccount(root, keychain, std::nullopt, kStart);
    generate(account, QDir(QFileInfo(account.databasePath).path()).filePath(QStringLiteral("Attachments")));

    const std::unique_ptr<AppModel> model = bench::offlineModel(root, keychain);
    awaitTask(model->start());
    if (model->phase() != AppPhase::ready()) {
        std::fprintf(stderr, "the model did not restore the account\n");
        return 1;
    }
    MomentsModel& moments = model->moments();

    std::printf("moments feed rebuild, %d stored posts (%d images, %d likes, %d comments each)\n", kPosts, kImages,
                kLikes, kComments);
    for (const int loaded : {50, 1000, 10000}) {
        // The store reads of one rebuild alone: the page and its media, comments and likes.
        QElapsedTimer timer;
        timer.start();
        const std::size_t read = model->store().fetchMomentPosts(loaded, std::nullopt, std::nullopt).size()
            + model->store().fetchMomentFeedAttachments(loaded).size() + model->store().fetchMomentFeedComments(loaded).size()
            + model->store().fetchMomentFeedLikes(loaded).size();
        const double reads = elapsedMs(timer);
        double best = 1e12;
        for (int run = 0; run < 3; ++run) {
            timer.restart();
            awaitTask(moments.reloadMomentItems(loaded, false));
            best = std::min(best, elapsedMs(timer));
        }
        const bool complete = moments.momentItems().size() == loaded && moments.momentItems().front().imagePaths.size() == kImages;
        std::printf("%6d posts: rebuild %8.1f ms (store reads %7.1f ms, %zu rows)%s", loaded, best, reads, read,
                    complete ? "" : " INCOMPLETE");
        // 10,000 loaded posts are reported only.
        if (loaded <= 1000) {
            const double goal = loaded <= 50 ? 30.0 : 1000.0;
            std::printf(" goal < %.0f ms: %s", goal, best < goal ? "MET" : "MISSED");
        }
        std::printf("\n");
    }

    // 100 image callbacks in a row, as a download pass runs them: each rebuilds the loaded page.
    awaitTask(moments.reloadMomentItems(50, false));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 100; ++i)
        awaitTask(moments.reloadMomentItems(0, true));
    const double callbacks = elapsedMs(timer);
    std::printf("100 image callbacks with 50 loaded posts: %.1f ms in all, %.2f ms each\n", callbacks, callbacks / 100);

    awaitTask(model->prepareForTermination());
    return 0;
}
