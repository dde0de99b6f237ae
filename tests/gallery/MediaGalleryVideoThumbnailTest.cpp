#include "tests/support/RunTask.h"
#include "tests/support/SampleVideo.h"
#include "tests/support/TempFolder.h"

#include "Tessarin/Media/MediaGalleryVideoThumbnail.h"

#include <QFile>

namespace tessarin::test {
namespace {

TEST(MediaGalleryVideoThumbnailTest, APosterIsTheFirstFrameWithinTheBoxOrNothing)
{
    TempFolder folder;
    const QString clip = folder.path() + QStringLiteral("/clip.webm");
    writeSampleVideo(clip);
    const QString text = folder.path() + QStringLiteral("/notes.webm");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video");
    file.close();

    MediaGalleryVideoThumbnail posters;
    const std::optional<QImage> poster = runTask(posters.poster(QUrl::fromLocalFile(clip)));
    ASSERT_TRUE(poster);
    EXPECT_EQ(poster->size(), QSize(240, 180));
    EXPECT_FALSE(runTask(posters.poster(QUrl::fromLocalFile(text))));
    EXPECT_FALSE(runTask(posters.poster(QUrl::fromLocalFile(folder.path() + QStringLiteral("/missing.webm")))));
    EXPECT_FALSE(runTask(posters.poster(QUrl(QStringLiteral("https://example.invalid/clip.webm")))));
}

} // namespace
} // namespace tessarin::test
