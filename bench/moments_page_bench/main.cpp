// The moments page offscreen over a generated store of many posts with real pictures: the main
// thread while the page opens over them, while the window is narrowed and widened, while it is
// scrolled top to bottom a frame at a time, and while a refresh that brought new posts lands with
// the page on screen. The model restores the account through the real session engine offline.
// A timing program, not a test.
//
//     moments_page_bench [posts] [folder]   (default 600 posts; a new folder under the current one)

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Design/HoverScrollView.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/DiscoverView.h"
#include "Tessarin/Moments/MomentsView.h"
#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/Database/Connection.h"
#include "bench/support/BenchLoop.h"
#include "bench/support/CoreSteal.h"
#include "bench/support/MainThreadPhase.h"
#include "bench/support/MomentPosts.h"
#include "bench/support/OfflineModel.h"
#include "bench/support/SeededAccount.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScrollBar>

#include <unistd.h>

#include <cstdio>
#include <vector>

using namespace tessarin;
using tessarin::bench::awaitTask;

namespace {

constexpr qint64 kStart = 1'700'000'000'000;
constexpr int kPictures = 40; // distinct pictures; each attachment is a hard link to one

// Each post has 1 to 4 pictures, every tenth 9, with likes and comments.
void insertPosts(Connection& db, const QString& vault, const LocalIdentity& identity, const std::vector<UserID>& friends,
                 int first, int count)
{
    db.execute("BEGIN IMMEDIATE");
    for (int p = first; p < first + count; ++p) {
        MomentPostRecord post;
        post.postID = PostID::random();
        post.authorUserID = p % 5 == 0 ? identity.userID : friends[std::size_t(p) % friends.size()];
        post.createdAt = kStart + qint64(p) * 60'000;
        post.text = QStringLiteral("第 %1 条动态，今天天气不错，出去走了走。").arg(p);
        const int images = p % 10 == 0 ? 9 : p % 4 + 1;
        int i = 0;
        for (const QString& file : bench::insertMomentPost(db, post, images, 5, 3, friends, p)) {
            const QString source = QDir(vault).filePath(QStringLiteral("pictures/%1.jpg").arg((p * 3 + i++) % kPictures));
            if (::link(QFile::encodeName(source).constData(), QFile::encodeName(QDir(vault).filePath(file)).constData()) != 0)
                qFatal("cannot link a picture");
        }
    }
    db.execute("COMMIT");
}

void writePictures(const QString& vault)
{
    QDir().mkpath(QDir(vault).filePath(QStringLiteral("pictures")));
    QDir().mkpath(QDir(vault).filePath(QStringLiteral("moments")));
    for (int n = 0; n < kPictures; ++n) {
        QImage picture(1280, 960, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = qRgb((x + 17 * n) % 256, (y * 2 + n) % 256, (x ^ y) % 256);
        }
        picture.save(QDir(vault).filePath(QStringLiteral("pictures/%1.jpg").arg(n)), "JPEG", 85);
    }
}

// Turns the event loop for a while (a frame, or the time pictures take to come).
void turn(int ms)
{
    bench::waitUntil([] { return false; }, ms, bench::Waiting::sleeping);
}

void scrollThrough(MomentsView& feed, int frames)
{
    QScrollBar* bar = feed.scrollView()->verticalScrollBar();
    for (int frame = 0; frame < frames && bar->value() < bar->maximum(); ++frame) {
        bar->setValue(bar->value() + 360);
        turn(16);
    }
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int posts = argc > 1 ? std::max(60, QString::fromLocal8Bit(argv[1]).toInt()) : 600;
    const bench::BenchFolder folder(QStringLiteral("moments-page-bench-XXXXXX"), argc > 2 ? argv[2] : nullptr);
    const QString root = folder.path();
    auto keychain = std::make_shared<MemoryKeychainBackend>();
    const bench::SeededAccount account = bench::seedEmptyAccount(root, keychain, std::nullopt, kStart);
    const QString vault = QDir(QFileInfo(account.databasePath).path()).filePath(QStringLiteral("Attachments"));
    writePictures(vault);
    std::vector<UserID> friends;
    for (int f = 0; f < 50; ++f)
        friends.push_back(UserID::random());
    auto db = Connection::open(account.databasePath);
    DatabaseKey::fromHex(account.keyHex)->apply(*db);
    insertPosts(*db, vault, account.identity, friends, 0, posts);

    const std::unique_ptr<AppModel> model = bench::offlineModel(root, keychain);
    awaitTask(model->start());
    if (model->phase() != AppPhase::ready())
        qFatal("the model did not restore the account");
    MomentsModel& moments = model->moments();
    std::printf("the moments page at 1000×720 over %d posts (1–4 pictures each, every tenth 9)\n", posts);
    const bench::CoreTicks ticksAtStart = bench::readCoreTicks();

    LocalImageThumbnailLoader thumbnails;
    for (const int loaded : {50, posts}) {
        awaitTask(moments.reloadMomentItems(loaded, false));
        std::printf("%d posts loaded:\n", loaded);
        bench::MainThreadPhase opening;
        opening.start();
        auto page = std::make_unique<DiscoverView>(model.get(), nullptr, nullptr, &thumbnails, nullptr);
        page->resize(1000, 720);
        page->show();
        turn(1500);
        opening.stop("open (and 1.5 s after)");

        // A window resize, one step narrower and back.
        bench::MainThreadPhase resizing;
        resizing.start();
        page->resize(900, 720);
        turn(300);
        page->resize(1000, 720);
        turn(300);
        resizing.stop("narrowed by 100 pt and back");

        bench::MainThreadPhase scrolling;
        scrolling.start();
        scrollThrough(*page->feed(), 1'000'000);
        turn(1500);
        scrolling.stop("scroll to the bottom");

        page->feed()->scrollView()->verticalScrollBar()->setValue(0);
        turn(1500);
        // New posts stored, as a refresh stores them, and the model's reload that follows.
        insertPosts(*db, vault, account.identity, friends, posts + loaded, 20);
        bench::MainThreadPhase refreshing;
        refreshing.start();
        awaitTask(moments.reloadMomentItems(0, true), bench::Waiting::sleeping);
        turn(1500);
        refreshing.stop("20 new posts land (on top)");

        page->feed()->scrollView()->verticalScrollBar()->setValue(page->feed()->scrollView()->verticalScrollBar()->maximum() / 2);
        turn(1500);
        insertPosts(*db, vault, account.identity, friends, posts + loaded + 20, 20);
        refreshing.start();
        awaitTask(moments.reloadMomentItems(0, true), bench::Waiting::sleeping);
        turn(1500);
        refreshing.stop("20 more land (mid-feed)");
    }
    std::printf("the host took %.0f %% of the busy time of the bench's cores (steal time; about 0 on a quiet host)\n",
                100.0 * (bench::readCoreTicks() - ticksAtStart).stolenShare());
    awaitTask(model->prepareForTermination());
    return 0;
}
