#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Platform/Threads/BackgroundPriority.h"
#include "tests/media/MediaFiles.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThreadNiceness.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessarin::test {
namespace {

// Decoding pictures for rows coming into view gives way to the window's thread while it is busy.
TEST(LocalImageThumbnailLoaderTest, PicturesAndTheirSizesAreReadOnThreadsBelowTheWindowsPriority)
{
#if !defined(__linux__)
    GTEST_SKIP() << "per-thread priorities are Linux's";
#endif
    TempFolder folder;
    const QString picture = folder.filePath(QStringLiteral("picture.png"));
    const QString other = folder.filePath(QStringLiteral("other.png"));
    writeFile(picture, pngBytes(colourImage(QSize(40, 30))));
    writeFile(other, pngBytes(colourImage(QSize(20, 10))));
    const int windowNiceness = currentThreadNiceness();
    const struct {
        const char* name;
        std::function<void(LocalImageThumbnailLoader&)> read;
    } cases[] = {
        {"a thumbnail",
         [&](LocalImageThumbnailLoader& loader) {
             EXPECT_EQ(runTask(loader.thumbnail({QUrl::fromLocalFile(picture), QString(), 16})).sourceSize, QSize(40, 30));
         }},
        {"a size",
         [&](LocalImageThumbnailLoader& loader) {
             EXPECT_EQ(runTask(loader.sourceSize({QUrl::fromLocalFile(other), QString(), 16})), QSizeF(20, 10));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A loader of its own: its threads are new, and end with it.
        LocalImageThumbnailLoader loader;
        c.read(loader);
        // The pool keeps its threads for a while after their work: the one that read is there.
        const QList<int> niceness = nicenessOfThreadsNamed(LocalImageThumbnailLoader::decoderThreadName);
        ASSERT_FALSE(niceness.isEmpty());
        for (const int value : niceness)
            EXPECT_EQ(value, std::min(windowNiceness + backgroundNiceness, 19));
    }
    EXPECT_EQ(currentThreadNiceness(), windowNiceness);
}

} // namespace
} // namespace tessarin::test
