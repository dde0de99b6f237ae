/*
 * Feeds the image loader real files from a temporary folder and checks what it decodes, what it
 * refuses and with which kind of failure, and which files it writes or removes. The asynchronous
 * loader calls go through runTask, which hands back the result or rethrows the failure, so a test
 * reads like straight code. The fixture's loader gets a scratch folder inside the same temporary
 * folder, which keeps sources, exports and temporary copies apart but still inspectable. Limits
 * are tested right at and just above their edge.
 */
#include "Tessarin/Media/MediaViewerFailure.h"
#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "tests/media/MediaFiles.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

using FailureKind = MediaViewerFailure::Kind;

// The member order matters here: the loader's initialiser calls temporaryRoot(), which reads the
// folder, and C++ initialises members in the order they are declared. With the two swapped, the
// path would be taken from an object that does not exist yet.
class MediaViewerImageLoaderTest : public ::testing::Test {
protected:
    QString temporaryRoot() const { return folder.filePath(QStringLiteral("scratch")); }
    QUrl file(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }

    // The failure kind of a decode, or none when it decoded.
    std::optional<FailureKind> decodeFailure(const QUrl& url, bool fullResolution)
    {
        // Just MediaViewerFailure becomes a return value. An exception of an unrelated type leaves
        // the helper and fails the test, so a wrong sort of error is not mistaken for a wrong
        // kind.
        try {
            runTask(loader.loadImage(url, fullResolution, 0));
        } catch (const MediaViewerFailure& failure) {
            return failure.kind();
        }
        return std::nullopt;
    }

    TempFolder folder;
    MediaViewerImageLoader loader{temporaryRoot()};
};

TEST_F(MediaViewerImageLoaderTest, PixelLimitsAreCheckedFromTheHeaderBeforeDecoding)
{
    struct Case {
        int width;
        int height;
        bool fullResolution;
        bool tooLarge;
    };
    // The two limits differ by mode. 6000 x 4001 is 24,006,000 pixels, over the full-resolution
    // limit yet far below the preview limit, so the same size appears with both outcomes. 10000 x
    // 10001 is 100,010,000 and is refused even as a preview.
    const Case cases[] = {
        {6000, 4000, true, false},   // exactly 24,000,000 pixels
        {6000, 4001, true, true},
        {6000, 4001, false, false},  // still fine as a preview
        {10000, 10000, false, false}, // exactly 100,000,000 pixels
        {10000, 10001, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 full=%3").arg(c.width).arg(c.height).arg(c.fullResolution).toStdString());
        // Only the header is real: a size the limits let through fails later, as an unreadable picture.
        const QString path = folder.filePath(QStringLiteral("header-%1x%2.png").arg(c.width).arg(c.height));
        writeFile(path, pngHeaderOnly(c.width, c.height));
        // The kind tells which step refused the file. There is no pixel data behind the header, so
        // a loader that decoded before checking could not answer tooLarge for the right rows and
        // invalidImage for the others.
        EXPECT_EQ(decodeFailure(QUrl::fromLocalFile(path), c.fullResolution), c.tooLarge ? FailureKind::tooLarge : FailureKind::invalidImage);
    }
}

TEST_F(MediaViewerImageLoaderTest, FileSizeLimitComesFirstAndExactlyTheLimitPasses)
{
    const QString atLimit = folder.filePath(QStringLiteral("at-limit.png"));
    writeFile(atLimit, pngBytes(colourImage(QSize(8, 4))));
    // Growing the file adds zero bytes behind the end of the PNG data, which the decoder does not
    // need. The picture therefore stays readable and nothing but the file size is under test.
    ASSERT_TRUE(QFile::resize(atLimit, MediaViewerImageLoader::largestFileBytes));
    EXPECT_EQ(decodeFailure(QUrl::fromLocalFile(atLimit), false), std::nullopt);

    const QString above = folder.filePath(QStringLiteral("above-limit.png"));
    writeFile(above, pngBytes(colourImage(QSize(8, 4))));
    // The same padded picture with one byte more. As the 8 x 4 pixels are far from any pixel
    // limit, tooLarge can come from the file size alone.
    ASSERT_TRUE(QFile::resize(above, MediaViewerImageLoader::largestFileBytes + 1));
    EXPECT_EQ(decodeFailure(QUrl::fromLocalFile(above), false), FailureKind::tooLarge);
}

TEST_F(MediaViewerImageLoaderTest, SourcesThatAreNoPictureFailByKind)
{
    writeFile(folder.filePath(QStringLiteral("notes.png")), "not a picture");
    // A remote or empty URL names no local file and counts as unavailable. A local path that
    // exists but holds no picture, be it a text file or a folder, counts as invalidImage instead.
    EXPECT_EQ(decodeFailure(QUrl(QStringLiteral("https://example.org/a.png")), false), FailureKind::unavailable);
    EXPECT_EQ(decodeFailure(QUrl(), false), FailureKind::unavailable);
    EXPECT_EQ(decodeFailure(file(QStringLiteral("notes.png")), false), FailureKind::invalidImage);
    EXPECT_EQ(decodeFailure(QUrl::fromLocalFile(folder.path()), false), FailureKind::invalidImage);
    // A missing file is a file-system failure with its own text.
    EXPECT_THROW(runTask(loader.loadImage(file(QStringLiteral("gone.png")), false, 0)), MediaViewerFileError);
    EXPECT_EQ(MediaViewerFailure(FailureKind::unavailable).description(), QStringLiteral("文件尚未下载或已不可用。"));
}

TEST_F(MediaViewerImageLoaderTest, ADecodeCalledOffBeforeItStartsThrowsCancelled)
{
    writeFile(folder.filePath(QStringLiteral("a.png")), pngBytes(colourImage(QSize(8, 4))));
    // The flag is set before the load is requested, so the outcome does not depend on timing. The
    // file itself is a good picture, which leaves the flag as the one reason to throw.
    auto cancelled = std::make_shared<std::atomic_bool>(true);
    EXPECT_THROW(runTask(loader.loadImage(file(QStringLiteral("a.png")), false, 0, cancelled)), OperationCancelled);
}

TEST_F(MediaViewerImageLoaderTest, PreviewsAreCappedAndSourceSizeFollowsOrientationAndTurns)
{
    writeFile(folder.filePath(QStringLiteral("wide.png")), pngBytes(colourImage(QSize(4000, 10))));
    const MediaViewerLoadedImage preview = runTask(loader.loadImage(file(QStringLiteral("wide.png")), false, 0));
    // Two sizes are kept apart: image holds the pixels that were decoded, here shrunk until the
    // long side meets the cap, while sourceSize goes on reporting the 4000 x 10 of the file.
    EXPECT_EQ(preview.image.width(), MediaViewerImageLoader::previewPixelSize);
    EXPECT_EQ(preview.sourceSize, QSizeF(4000, 10));
    // The last argument counts quarter turns. One turn swaps the sides of both sizes, and at full
    // resolution the 4000 pixels come through without the preview cap.
    const MediaViewerLoadedImage full = runTask(loader.loadImage(file(QStringLiteral("wide.png")), true, 1));
    EXPECT_EQ(full.image.size(), QSize(10, 4000));
    EXPECT_EQ(full.sourceSize, QSizeF(10, 4000));

    // Stored 40 x 30 with orientation 6: shown upright as 30 x 40.
    writeFile(folder.filePath(QStringLiteral("turned.jpg")), jpegWithOrientation(colourImage(QSize(40, 30)), 6));
    const MediaViewerLoadedImage upright = runTask(loader.loadImage(file(QStringLiteral("turned.jpg")), false, 0));
    EXPECT_EQ(upright.sourceSize, QSizeF(30, 40));
    EXPECT_EQ(upright.image.size(), QSize(30, 40));
    // The stored orientation and the viewer's turn add up: 40 x 30 is shown as 30 x 40 because of
    // the orientation, and one more quarter turn makes it 40 x 30 again.
    EXPECT_EQ(runTask(loader.loadImage(file(QStringLiteral("turned.jpg")), false, 1)).sourceSize, QSizeF(40, 30));
}

TEST_F(MediaViewerImageLoaderTest, QuarterTurnsGoClockwise)
{
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    // A single red row marks the top edge. With a plain picture, turning clockwise and
    // anticlockwise would give the same pixels.
    for (int x = 0; x < picture.width(); ++x)
        picture.setPixelColor(x, 0, Qt::red);
    // Clockwise, the pixel at (x, y) of this 100 pixel high picture lands at (99 - y, x). The red
    // row y = 0 becomes column 99, and the point (0, 100) comes from the white bottom row.
    const QImage once = MediaViewerImageLoader::rotated(picture, 1);
    ASSERT_EQ(once.size(), QSize(100, 200));
    // The former top edge is now on the right.
    EXPECT_EQ(once.pixelColor(99, 100), QColor(Qt::red));
    EXPECT_EQ(once.pixelColor(0, 100), QColor(Qt::white));
    // Equal cache keys mean that the very same pixel data comes back and no copy was made. Turns
    // count modulo four, so 4 equals 0, and -1 gives the same picture as 3.
    EXPECT_EQ(MediaViewerImageLoader::rotated(picture, 0).cacheKey(), picture.cacheKey());
    EXPECT_EQ(MediaViewerImageLoader::rotated(picture, 4).cacheKey(), picture.cacheKey());
    EXPECT_EQ(MediaViewerImageLoader::rotated(picture, -1), MediaViewerImageLoader::rotated(picture, 3));
}

TEST_F(MediaViewerImageLoaderTest, WritesNeverReplaceAProtectedFile)
{
    const QString source = folder.filePath(QStringLiteral("photo.png"));
    writeFile(source, "original");
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    QFile::link(source, folder.filePath(QStringLiteral("link.png")));
    const QImage picture = colourImage(QSize(4, 4));
    // All four name one file: directly, through a link and through dot segments. The protection
    // has to compare what the paths lead to, as their text differs.
    const QString spellings[] = {source, folder.filePath(QStringLiteral("link.png")),
                                 folder.filePath(QStringLiteral("sub/../photo.png")), folder.filePath(QStringLiteral("./photo.png"))};
    for (const QString& target : spellings) {
        SCOPED_TRACE(target.toStdString());
        try {
            // The list at the end holds the files that must not be overwritten. Reaching the line
            // after this call means that the write went through.
            runTask(loader.writePNG(picture, QUrl::fromLocalFile(target), {QUrl::fromLocalFile(source)}));
            ADD_FAILURE() << "written";
        } catch (const MediaViewerFailure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::sourceOverwrite);
        }
        // The refusal alone is not enough. The content is read again for each spelling because a
        // write that truncated the file first and threw afterwards would still have destroyed the
        // source.
        EXPECT_EQ(readFile(source), "original");
    }
    // Only the files it is given are protected.
    runTask(loader.writePNG(picture, QUrl::fromLocalFile(source), {}));
    // With an empty list the same target is accepted and the old text gives way to PNG data,
    // recognised by the signature at its start.
    EXPECT_TRUE(readFile(source).startsWith("\x89PNG"));
}

TEST_F(MediaViewerImageLoaderTest, ExportingCopiesUnchangedReplacesOthersAndNeverItsSource)
{
    const QUrl source = file(QStringLiteral("clip.webm"));
    writeFile(source.toLocalFile(), "video bytes");
    writeFile(folder.filePath(QStringLiteral("old.webm")), "older");
    // The source is refused as its own destination although the list of protected files is empty,
    // so the caller need not name it.
    EXPECT_THROW(runTask(loader.exportOriginal(source, source, {})), MediaViewerFailure);
    runTask(loader.exportOriginal(source, file(QStringLiteral("old.webm")), {}));
    EXPECT_EQ(readFile(folder.filePath(QStringLiteral("old.webm"))), "video bytes");
    // The mask keeps the read, write and execute flags for owner, current user, group and others.
    // Comparing the whole result also proves that group and others were given nothing.
    EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("old.webm"))).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_THROW(runTask(loader.exportOriginal(file(QStringLiteral("missing.webm")), file(QStringLiteral("new.webm")), {})),
                 MediaViewerFileError);
    // No staging folder is left beside the destination, after success or failure.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // Checked last, after a refused, a successful and a failed export, so that it covers all
    // three.
    EXPECT_EQ(readFile(source.toLocalFile()), "video bytes");
}

TEST_F(MediaViewerImageLoaderTest, TemporaryCopiesLiveInTheirOwnPrivateFolderAndOnlyTheyAreRemoved)
{
    const QUrl png = runTask(loader.writeTemporaryPNG(colourImage(QSize(4, 4))));
    // The layout is root, then one folder for the copy, then the file. The assertions below rely
    // on this: the folder carries the unique name, which lets the file keep a readable one.
    const QFileInfo pngFolder(QFileInfo(png.toLocalFile()).path());
    EXPECT_EQ(QFileInfo(png.toLocalFile()).fileName(), QStringLiteral("图片.png"));
    EXPECT_EQ(pngFolder.path(), temporaryRoot());
    // The folder name is a fixed prefix followed by a UUID in upper-case hex digits. The anchors
    // at both ends rule out anything before or after it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^tessarin-media-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(pngFolder.fileName()).hasMatch());
    EXPECT_EQ(pngFolder.permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

    writeFile(folder.filePath(QStringLiteral("attachment.jpg")), "bytes");
    const QUrl copy = runTask(loader.exportTemporaryCopy(file(QStringLiteral("attachment.jpg"))));
    EXPECT_EQ(QFileInfo(copy.toLocalFile()).fileName(), QStringLiteral("attachment.jpg"));
    EXPECT_EQ(readFile(copy.toLocalFile()), "bytes");
    EXPECT_THROW(runTask(loader.exportTemporaryCopy(file(QStringLiteral("missing.jpg")))), MediaViewerFileError);
    // The failed copy left no folder: only the two made above.
    EXPECT_EQ(QDir(temporaryRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);

    // Left alone: a file directly in the root, a prefixed folder one level deeper, a source file.
    writeFile(QDir(temporaryRoot()).filePath(QStringLiteral("loose.png")), "x");
    // This folder has the right prefix, but its parent is "other" and not the root. A check of the
    // prefix alone would take it for a temporary copy and delete it.
    const QString deeper = QDir(temporaryRoot()).filePath(QStringLiteral("other/tessarin-media-1"));
    QDir().mkpath(deeper);
    writeFile(QDir(deeper).filePath(QStringLiteral("a.png")), "x");
    for (const QString& path : {QDir(temporaryRoot()).filePath(QStringLiteral("loose.png")), QDir(deeper).filePath(QStringLiteral("a.png")),
                                folder.filePath(QStringLiteral("attachment.jpg"))}) {
        // removeTemporary takes whatever URL it is given and has to decide by itself whether the
        // file is one of its copies. For these three it does nothing and throws nothing.
        loader.removeTemporary(QUrl::fromLocalFile(path));
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
    // The URL names the file, yet its whole folder goes with it, which is why the folders are
    // looked for afterwards. An empty folder left behind would count as a leak.
    loader.removeTemporary(png);
    loader.removeTemporary(copy);
    EXPECT_FALSE(QFileInfo::exists(pngFolder.filePath()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy.toLocalFile()).path()));
}

} // namespace
} // namespace tessarin::test
