#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "tests/media/MediaFiles.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThreadNiceness.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThreadPool>

#include <sys/resource.h>

#include <stop_token>
#include <vector>

namespace tessarin::test {
namespace {

// Qt scales and converts a large picture on its global thread pool, which starts its threads
// from the thread that asks: a decoding thread at a lower priority would pass it on to threads
// that later paint for the window and read its pages.
TEST(LocalImageThumbnailLoaderTest, ThreadsStartedWhileDecodingKeepTheWindowsPriority)
{
#if !defined(__linux__)
    GTEST_SKIP() << "per-thread priorities are Linux's";
#endif
    TempFolder folder;
    const QString picture = folder.filePath(QStringLiteral("large.jpg"));
    writeFile(picture, encoded(colourImage(QSize(4000, 3000)), "jpeg"));
    const int windowNiceness = getpriority(PRIO_PROCESS, 0);
    // The pool's threads end, so that decoding has to start new ones.
    QThreadPool::globalInstance()->waitForDone();
    LocalImageThumbnailLoader loader;
    for (const qint64 side : {480, 2000, 3000}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(runTask(loader.thumbnail({QUrl::fromLocalFile(picture), QString(), side})).sourceSize, QSize(4000, 3000));
    }
    for (const QByteArray& name : {QByteArray(LocalImageThumbnailLoader::decoderThreadName), QByteArray("Thread (pooled)")}) {
        SCOPED_TRACE(name.constData());
        for (const int niceness : nicenessOfThreadsNamed(name))
            EXPECT_EQ(niceness, windowNiceness);
    }
}

QCoro::Task<void> noteWhenDecoded(LocalImageThumbnailLoader& loader, LocalImageThumbnailLoader::Request request,
                                   QString name, QStringList& order)
{
    co_await loader.thumbnail(request);
    order.append(name);
}

// The rows scrolled into view last asked last: their pictures are the ones still on screen.
TEST(LocalImageThumbnailLoaderTest, DecodesWaitingForTheDecoderStartNewestFirst)
{
    TempFolder folder;
    auto picture = [&](const QString& name, QSize size) {
        const QString path = folder.filePath(name + QStringLiteral(".jpg"));
        writeFile(path, encoded(colourImage(size), "jpeg"));
        return LocalImageThumbnailLoader::Request{QUrl::fromLocalFile(path), QString(), 240};
    };
    // The first keeps the only decoder busy while the others are asked for.
    const LocalImageThumbnailLoader::Request first = picture(QStringLiteral("first"), {4000, 3000});
    const QStringList waiting{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QList<LocalImageThumbnailLoader::Request> requests;
    for (const QString& name : waiting)
        requests.append(picture(name, {40, 30}));
    LocalImageThumbnailLoader loader(1, nullptr);
    QStringList order;
    noteWhenDecoded(loader, first, QStringLiteral("first"), order);
    for (int n = 0; n < waiting.size(); ++n)
        noteWhenDecoded(loader, requests.at(n), waiting.at(n), order);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 4; }, 10000)) << order.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(order, QStringList({QStringLiteral("first"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
}

QCoro::Task<void> noteOutcome(LocalImageThumbnailLoader& loader, LocalImageThumbnailLoader::Request request,
                              std::stop_token stop, QString& outcome)
{
    try {
        co_await loader.thumbnail(request, stop);
        outcome = QStringLiteral("decoded");
    } catch (const LocalImageThumbnailLoader::LoadError& error) {
        outcome = error.kind() == LocalImageThumbnailLoader::LoadError::Kind::stopped ? QStringLiteral("stopped")
                                                                                       : QStringLiteral("failed");
    }
}

// Rows scrolled past ask for pictures they never show: a decode nobody waits for any more is
// not run, and takes no place in the cache.
TEST(LocalImageThumbnailLoaderTest, ADecodeEveryWaiterStoppedWaitingForIsNotRun)
{
    struct Waiter {
        bool stops;
        bool asksAfterTheStops = false;
    };
    struct Case {
        const char* name;
        QList<Waiter> waiters;
        QStringList outcomes;
        int cached; // with the picture keeping the decoder busy
    };
    const QString decoded = QStringLiteral("decoded"), stopped = QStringLiteral("stopped");
    const QList<Case> cases{
        {"the only waiter stops", {{true}}, {stopped}, 1},
        {"every waiter stops", {{true}, {true}}, {stopped, stopped}, 1},
        {"one of two stops", {{true}, {false}}, {decoded, decoded}, 2},
        {"asked again after the stop", {{true}, {false, true}}, {stopped, decoded}, 2},
    };
    TempFolder folder;
    const QString busyPath = folder.filePath(QStringLiteral("busy.jpg"));
    writeFile(busyPath, encoded(colourImage({4000, 3000}), "jpeg"));
    const QString smallPath = folder.filePath(QStringLiteral("small.jpg"));
    writeFile(smallPath, encoded(colourImage({40, 30}), "jpeg"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalImageThumbnailLoader loader(1, nullptr);
        QString busyOutcome;
        // Keeps the only decoder busy while the others ask and stop.
        noteOutcome(loader, {QUrl::fromLocalFile(busyPath), QString(), 240}, {}, busyOutcome);
        const LocalImageThumbnailLoader::Request small{QUrl::fromLocalFile(smallPath), QString(), 240};
        std::vector<std::stop_source> stops(size_t(c.waiters.size()));
        QStringList outcomes(c.waiters.size());
        for (int n = 0; n < c.waiters.size(); ++n) {
            if (!c.waiters[n].asksAfterTheStops)
                noteOutcome(loader, small, stops[size_t(n)].get_token(), outcomes[n]);
        }
        for (int n = 0; n < c.waiters.size(); ++n) {
            if (c.waiters[n].stops)
                stops[size_t(n)].request_stop();
        }
        for (int n = 0; n < c.waiters.size(); ++n) {
            if (c.waiters[n].asksAfterTheStops)
                noteOutcome(loader, small, {}, outcomes[n]);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !busyOutcome.isEmpty() && !outcomes.contains(QString()); }, 10000));
        EXPECT_EQ(outcomes, c.outcomes);
        EXPECT_EQ(loader.cachedCount(), c.cached);
        EXPECT_EQ(loader.decodingCount(), 0);
    }
}

TEST(LocalImageThumbnailLoaderTest, TheWindowKeepsACoreOfItsOwnWhereThereIsMoreThanOne)
{
    struct Case {
        int cores;
        int decoders;
    };
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{4, 3}, Case{15, 14}})
        EXPECT_EQ(LocalImageThumbnailLoader::decoderCountFor(c.cores), c.decoders) << c.cores << " cores";
}

} // namespace
} // namespace tessarin::test
