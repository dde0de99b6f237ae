#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Media/MediaViewerFailure.h"
#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "tests/media/MediaFiles.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

// What a peer can put in a picture message: only the formats the sniffer knows are decoded, with
// their bounds, wherever the picture is shown (timeline thumbnails, the gallery and moments go
// through the thumbnail loader, a full picture through the viewer).
struct PeerPicture {
    const char* name;
    QByteArray bytes;
    bool decodes;
};

QList<PeerPicture> peerPictures()
{
    const QImage picture = colourImage(QSize(40, 30));
    return {
        {"a PNG", pngBytes(picture), true},
        {"a JPEG", encoded(picture, "jpeg"), true},
        // Formats an installed plug-in reads but no peer sends: never handed to it.
        {"PPM bytes", encoded(picture, "ppm"), false},
        {"XPM bytes", encoded(picture, "xpm"), false},
        {"garbage", QByteArray(4096, '\x5a'), false},
        {"a PNG signature and nothing else", QByteArray("\x89PNG\r\n\x1a\n", 8), false},
        // A decompression bomb: a header claiming 3.6 billion pixels.
        {"a header of 60000 x 60000", pngHeaderOnly(60000, 60000), false},
    };
}

TEST(PeerPictureDecoding, ThumbnailsDecodeOnlyKnownFormatsWithinBounds)
{
    TempFolder folder;
    LocalImageThumbnailLoader thumbnails;
    for (const PeerPicture& c : peerPictures()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".png"));
        writeFile(path, c.bytes);
        bool decoded = false;
        try {
            const LocalImageThumbnail thumbnail =
                runTask(thumbnails.thumbnail({QUrl::fromLocalFile(path), QString(), 64}));
            decoded = !thumbnail.image.isNull();
            EXPECT_EQ(thumbnail.sourceSize, QSize(40, 30));
        } catch (const LocalImageThumbnailLoader::LoadError&) {
        }
        EXPECT_EQ(decoded, c.decodes);
    }
}

TEST(PeerPictureDecoding, TheViewerDecodesOnlyKnownFormatsWithinBounds)
{
    TempFolder folder;
    MediaViewerImageLoader loader{folder.filePath(QStringLiteral("scratch"))};
    for (const PeerPicture& c : peerPictures()) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".jpg"));
        writeFile(path, c.bytes);
        bool decoded = false;
        try {
            decoded = !runTask(loader.loadImage(QUrl::fromLocalFile(path), false, 0)).image.isNull();
        } catch (const MediaViewerFailure&) {
        }
        EXPECT_EQ(decoded, c.decodes);
    }
}

} // namespace
} // namespace tessarin::test
