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

// A tile scrolled out of view while its poster waits for the one worker takes it back: the frame
// is not made.
TEST(MediaGalleryVideoThumbnailTest, APosterCalledOffBeforeItsTurnIsNotMade)
{
    TempFolder folder;
    const QString clip = folder.path() + QStringLiteral("/clip.webm");
    writeSampleVideo(clip);
    MediaGalleryVideoThumbnail posters;
    auto first = posters.poster(QUrl::fromLocalFile(clip));
    const auto cancelled = std::make_shared<std::atomic_bool>(false);
    auto second = posters.poster(QUrl::fromLocalFile(clip), cancelled);
    // The worker is still making the first frame.
    cancelled->store(true);
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_FALSE(runTask(std::move(second)));
}

// A peer's video reaches no demuxer or decoder but those of the containers and codecs videos are
// sent in; anything else has no poster, and fails at once rather than after the wait.
TEST(MediaGalleryVideoThumbnailTest, OnlyKnownContainersAndCodecsGetAPoster)
{
    TempFolder folder;
    struct Case {
        const char* name;
        QByteArray pipeline; // empty: `bytes` as they are
        QByteArray bytes;
        bool poster;
    };
    const QByteArray frames = "videotestsrc num-buffers=10 ! video/x-raw,width=160,height=120,framerate=30/1";
    const Case cases[] = {
        {"VP8 in WebM", frames + " ! vp8enc ! webmmux", {}, true},
        {"VP8 in Matroska", frames + " ! vp8enc ! matroskamux", {}, true},
        {"Theora in Ogg", frames + " ! theoraenc ! oggmux", {}, false},
        {"VP8 in AVI", frames + " ! vp8enc ! avimux", {}, false},
        {"an MPEG-4 head and garbage", {}, QByteArray("\0\0\0\x18" "ftypisom", 12) + QByteArray(4096, '\x33'), false},
        {"a Matroska head and garbage", {}, QByteArray("\x1a\x45\xdf\xa3", 4) + QByteArray(4096, '\x33'), false},
    };
    MediaGalleryVideoThumbnail posters;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.path() + QStringLiteral("/%1.mp4").arg(QString::fromLatin1(c.name));
        writeMediaCase(path, c.pipeline, c.bytes);
        EXPECT_EQ(runTask(posters.poster(QUrl::fromLocalFile(path))).has_value(), c.poster);
    }
}

} // namespace
} // namespace tessarin::test
