#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "tests/media/MediaFiles.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThreadNiceness.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tessarin::test
