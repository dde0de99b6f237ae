/*
 * Checks that pictures leave the application without the private details their files carry.
 * Fixtures with known secrets are passed through each way out: lossless cleaning, re-encoding,
 * thumbnails, moment drafts and profile pictures. Each result is tested twice, by a probe that
 * lists the metadata left and by a search of the raw bytes for the secrets. Where the bytes are
 * meant to be kept, decoded pixels are compared too, so that cleaning cannot damage the picture.
 */
#include "TessarinKit/Messaging/ChatImageCodec.h"
#include "TessarinKit/Messaging/PictureMetadata.h"
#include "TessarinKit/Moments/MomentImageImport.h"
#include "TessarinKit/Profile/ProfileImageCodec.h"
#include "tests/support/MetadataPictures.h"
#include "tests/support/PictureMetadataProbe.h"
#include "tests/support/TempFolder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

// The seed is fixed, so repeated calls with the same arguments give the same picture. Without
// alpha the top byte is forced to 0xFF, as RGB32 requires.
QImage speckled(int width, int height, bool alpha = false)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = alpha ? random.generate() : (random.generate() | 0xFF000000u);
    }
    return image;
}

// Brings two files to a common form, so that comparing them compares stored pixels and nothing
// else.
QImage decodedAsStored(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Applying the orientation here would hide a change in the tag behind turned pixels.
    reader.setAutoTransform(false);
    // The pixels only: a profile left out is compared apart.
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    // Image comparison may take the colour space into account, and cleaning is allowed to drop the
    // profile.
    image.setColorSpace(QColorSpace());
    return image;
}

// Nothing of the fixtures' secrets is in the bytes, in any segment or chunk.
void expectNoSecrets(const QByteArray& bytes, const char* what)
{
    // A plain byte search also finds text in places the metadata probe does not parse, but not
    // text that is compressed or stored as UTF-16.
    EXPECT_FALSE(bytes.contains(test::secretAuthor)) << what;
    EXPECT_FALSE(bytes.contains(test::secretPath)) << what;
    EXPECT_FALSE(bytes.contains("MakerCam")) << what;
}

class PictureMetadataTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // A file that cannot be opened reads as empty bytes.
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test::TempFolder folder;
};

TEST_F(PictureMetadataTest, PicturesKeptAsTheyAreLoseAllMetadataButTheOrientationAndKeepTheirPixels)
{
    const QImage pixels = speckled(48, 32);
    // The number given to a fixture is its EXIF orientation. 6 and 8 must survive, since without
    // them the picture would be shown lying on its side; 1 means upright, so no tag at all is
    // expected to remain.
    const struct {
        const char* what;
        QByteArray file;
        std::string left;
    } cases[] = {
        {"JPEG from a phone, turned", test::jpegWithMetadata(pixels, 6), "exif:orientation=6"},
        {"JPEG from a phone, upright", test::jpegWithMetadata(pixels, 1), ""},
        {"PNG with texts, profile and EXIF", test::pngWithMetadata(pixels, 8), "exif:orientation=8"},
        {"PNG with transparency and texts", test::pngWithMetadata(speckled(20, 20, true), 1), ""},
    };
    // The file is cleaned in memory; the pixels are compared with those of the marked input, not
    // with the image it was made from, because JPEG has already changed those.
    for (const auto& c : cases) {
        const std::optional<QByteArray> kept = PictureMetadata::withoutMetadata(c.file);
        ASSERT_TRUE(kept.has_value()) << c.what;
        EXPECT_EQ(test::pictureMetadataLine(*kept), c.left) << c.what;
        expectNoSecrets(*kept, c.what);
        // Only metadata went: the same pixels decode.
        EXPECT_EQ(decodedAsStored(*kept), decodedAsStored(c.file)) << c.what;
    }
    // The orientation left is one a reader applies.
    QBuffer buffer;
    buffer.setData(*PictureMetadata::withoutMetadata(test::jpegWithMetadata(pixels, 6)));
    QImageReader turned(&buffer);
    turned.setAutoTransform(true);
    // Orientation 6 is a quarter turn, so the 48 by 32 picture reads as 32 by 48.
    EXPECT_EQ(turned.read().size(), QSize(32, 48));
}

TEST_F(PictureMetadataTest, GifCommentsAndApplicationBlocksGoButLoopingStays)
{
    // The smallest GIF: one pixel, a two-colour table (Qt writes none).
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF"
                         "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
                         35);
    // After the header, screen descriptor and colour table: a comment, an XMP block and a loop.
    const int flags = std::uint8_t(gif.at(10));
    // The header and screen descriptor take 13 bytes. If the top flag bit is set, a colour table
    // follows with 2 << (low three bits) entries of three bytes. Here the flags are 0x80, giving
    // two entries, 6 bytes, and an end at 19.
    const qsizetype tableEnd = 13 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0);
    // An extension's data comes in sub-blocks, each led by its length in one byte, and a zero
    // length ends the list. The text must therefore stay below 256 bytes.
    const QByteArray comment = QByteArray("\x21\xFE", 2) + char(test::secretPath.size()) + test::secretPath + '\0';
    // An application block like the looping one below; the 11-byte name after \x0B tells them
    // apart, so a cleaner cannot go by the block type alone.
    const QByteArray xmp = QByteArray("\x21\xFF\x0BXMP DataXMP", 14) + char(test::secretAuthor.size()) + test::secretAuthor + '\0';
    // The sub-block of three bytes holds the repeat count, where zero means forever. Dropping it
    // would make an animation play just once.
    const QByteArray loop("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    // Extensions are allowed between the colour table and the image, so the marked file is still a
    // valid GIF.
    const QByteArray marked = gif.left(tableEnd) + comment + xmp + loop + gif.mid(tableEnd);
    const std::optional<QByteArray> kept = PictureMetadata::withoutMetadata(marked);
    ASSERT_TRUE(kept.has_value());
    expectNoSecrets(*kept, "gif");
    EXPECT_TRUE(kept->contains(loop));
    EXPECT_EQ(decodedAsStored(*kept), decodedAsStored(gif));
}

TEST_F(PictureMetadataTest, ReencodedPicturesAndThumbnailsCarryNoMetadata)
{
    // Large enough that the re-encoding is sent; the PNG's texts once came along as JPEG comments.
    const QString png = write(QStringLiteral("cat.png"), test::pngWithMetadata(speckled(900, 700), 1));
    // Orientation 6 makes this 900 by 700 picture appear as 700 by 900, the size expected at the
    // end once the turn is in the pixels.
    const QString jpeg = write(QStringLiteral("trip.jpg"), test::jpegWithMetadata(speckled(900, 700), 6, 100));
    // The probe must report nothing here, not even an orientation: a re-encoded picture is already
    // upright, and a leftover tag would turn it a second time.
    for (const QString& path : {png, jpeg}) {
        const std::optional<ChatImageCodec::Encoded> sent = ChatImageCodec::encodeForSending(path);
        ASSERT_TRUE(sent.has_value()) << qPrintable(path);
        EXPECT_EQ(test::pictureMetadataLine(sent->data), "") << qPrintable(path);
        expectNoSecrets(sent->data, "re-encoded");
        const std::optional<ChatImageCodec::Encoded> thumbnail = ChatImageCodec::thumbnail(path);
        ASSERT_TRUE(thumbnail.has_value()) << qPrintable(path);
        EXPECT_EQ(test::pictureMetadataLine(thumbnail->data), "") << qPrintable(path);
        expectNoSecrets(thumbnail->data, "thumbnail");
    }
    // Turned in its pixels, upright without a tag.
    EXPECT_EQ(QSize(ChatImageCodec::encodeForSending(jpeg)->width, ChatImageCodec::encodeForSending(jpeg)->height),
              QSize(700, 900));
}

TEST_F(PictureMetadataTest, FormatsWithoutALosslessCleaningAreReencoded)
{
    // A TIFF with a colour profile named after its author.
    QImage image = speckled(40, 30);
    QColorSpace profile(QColorSpace::DisplayP3);
    // The description is embedded inside the colour profile, a place that removing text fields
    // alone would miss.
    profile.setDescription(QString::fromLatin1(test::secretAuthor));
    image.setColorSpace(profile);
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    // TIFF support comes from a Qt plug-in that may not be installed, and without it the fixture
    // cannot be built.
    if (!writer.canWrite())
        GTEST_SKIP() << "no TIFF writer";
    ASSERT_TRUE(writer.write(image));
    // Putting a zero byte before each character gives big-endian UTF-16, which holds as long as
    // the text is ASCII.
    QByteArray wide; // the profile's name as ICC stores it, UTF-16
    for (const char c : test::secretAuthor)
        wide.append('\0').append(c);
    ASSERT_TRUE(tiff.contains(wide) || tiff.contains(test::secretAuthor)); // the fixture carries what it should
    const std::optional<ChatImageCodec::Unmarked> sent = ChatImageCodec::withoutMetadata(write(QStringLiteral("scan.tiff"), tiff));
    ASSERT_TRUE(sent.has_value());
    // The suffix tells the caller that the format changed, so the file name has to change from
    // tiff to jpg as well.
    EXPECT_EQ(sent->reencodedSuffix, QStringLiteral("jpg"));
    EXPECT_EQ(test::pictureMetadataLine(sent->data), "");
    EXPECT_FALSE(sent->data.contains(wide));
}

TEST_F(PictureMetadataTest, MomentPicturesAndProfilePicturesLeaveWithoutMetadata)
{
    MomentImageImport draft(folder.filePath(QStringLiteral("drafts")));
    const QString copy = draft.importImage(write(QStringLiteral("walk.jpg"), test::jpegWithMetadata(speckled(60, 40), 3)));
    // A moment picture keeps its format and its orientation, as in the lossless cleaning above; 3
    // is a half turn.
    EXPECT_EQ(test::pictureMetadataLine(readAll(copy)), "exif:orientation=3");
    expectNoSecrets(readAll(copy), "moment picture");

    QImage chosen = speckled(ProfileImageCodec::avatarPixelSize, ProfileImageCodec::avatarPixelSize);
    // Qt writes an image's texts into the PNG it encodes, so a comment picked up from the source
    // file would travel along unless it is removed first.
    chosen.setText(QStringLiteral("Comment"), QString::fromLatin1(test::secretPath));
    // The profile is a second thing the encoder could write out; the empty probe line below covers
    // both.
    chosen.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QByteArray avatar = ProfileImageCodec::encodeImage(chosen, ProfileImageCodec::Type::png);
    EXPECT_EQ(test::pictureMetadataLine(avatar), "");
    expectNoSecrets(avatar, "avatar");
}

} // namespace
} // namespace tessarin
