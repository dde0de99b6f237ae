#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "tests/media/MediaFiles.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThreadNiceness.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThreadPool>

#include <sys/resource.h>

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
