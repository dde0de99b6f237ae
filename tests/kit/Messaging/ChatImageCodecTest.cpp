/*
 * Exercises the chat picture pipeline on files made on the spot. The fixture writes generated
 * pictures or raw bytes into a temporary folder, the codec is given their paths, and what it
 * returns is decoded again, so that claimed and real sizes can be compared. Refusals count as much
 * as results: an empty optional is the expected answer for pictures that must keep their bytes,
 * for unreadable files and for oversized ones. Two plain tests after the fixture's pin the format
 * sniffer, which works on leading bytes, and the MIME table, which works on file names.
 */
#include "TessarinKit/Messaging/ChatImageCodec.h"
#include "TessarinKit/Messaging/ImageSniffer.h"
#include "TessarinKit/Messaging/MimeTypes.h"
#include "tests/support/TempFolder.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <zlib.h>

namespace tessarin {
namespace {

// Noise does not compress: a high-quality JPEG of it is large and a re-encoding shrinks it.
QImage noise(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    // Rows are filled as 32-bit words below, so a format passed here must hold four bytes per
    // pixel.
    QImage image(width, height, format);
    // The fixed seed gives the same pixels on every run, so the size comparisons made with them do
    // not vary.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        // RGB32 needs its top byte at 0xFF. In other formats the random top byte stays, which
        // gives an ARGB32 picture varying transparency.
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | (format == QImage::Format_RGB32 ? 0xFF000000u : 0u);
    }
    return image;
}

class ChatImageCodecTest : public ::testing::Test {
protected:
    // A quality of -1 leaves the choice to Qt's writer. The transformation is recorded as an
    // orientation tag in the JPEG, while the stored pixels stay as given.
    QString write(const QString& name, const QImage& image, const char* format, int quality = -1,
                  QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
    {
        const QString path = folder.filePath(name);
        QImageWriter writer(path, format);
        writer.setQuality(quality);
        writer.setTransformation(transformation);
        EXPECT_TRUE(writer.write(image)) << qPrintable(writer.errorString());
        return path;
    }
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Naming the format makes loading fail for bytes that are not JPEG; the image then stays null,
    // with an empty size.
    static QImage decoded(const QByteArray& jpeg)
    {
        QImage image;
        image.loadFromData(jpeg, "jpeg");
        return image;
    }

    test::TempFolder folder;
};

TEST_F(ChatImageCodecTest, ALargeRotatedPhotoIsSentUprightAtTheSendingSize)
{
    // Stored as 2400 by 1800 with a quarter-turn tag, so a viewer shows 1800 by 2400. The size
    // reported below must be the shown one.
    const QString photo = write(QStringLiteral("photo.jpg"), noise(2400, 1800), "jpeg", 100,
                                QImageIOHandler::TransformationRotate90);
    EXPECT_EQ(ChatImageCodec::pixelSize(photo), QSize(1800, 2400));
    ASSERT_TRUE(ChatImageCodec::canReencode(photo));
    const std::optional<ChatImageCodec::Encoded> sent = ChatImageCodec::encodeForSending(photo);
    ASSERT_TRUE(sent.has_value());
    // The longer side goes from 2400 to 1920, a factor of 0.8, and 1800 times 0.8 is 1440.
    EXPECT_EQ(QSize(sent->width, sent->height), QSize(1440, 1920));
    // The pixels themselves are turned: no orientation tag is left for the receiver to apply.
    EXPECT_EQ(decoded(sent->data).size(), QSize(1440, 1920));
    // A re-encoding is worth sending when it saves more than a fifth, hence the factor 0.8.
    EXPECT_LT(double(sent->data.size()), 0.8 * double(QFile(photo).size()));
}

TEST_F(ChatImageCodecTest, PicturesThatMustKeepTheirBytesAreNotReencoded)
{
    // Transparency, GIF and a picture that would not shrink by a fifth keep their bytes.
    QImage transparent = noise(64, 64, QImage::Format_ARGB32);
    const QString alpha = write(QStringLiteral("alpha.png"), transparent, "png");
    // Qt writes no GIF: one white pixel by hand.
    const QString gif = writeBytes(QStringLiteral("still.gif"),
                                   QByteArray("GIF89a\x01\0\x01\0\x80\0\0\xFF\xFF\xFF\0\0\0"
                                              ",\0\0\0\0\x01\0\x01\0\0\x02\x02" "D\x01\0;",
                                              35));
    // Quality 40 has already removed most of what a re-encoding could save.
    const QString small = write(QStringLiteral("small.jpg"), noise(300, 200), "jpeg", 40);
    EXPECT_FALSE(ChatImageCodec::canReencode(alpha));
    EXPECT_FALSE(ChatImageCodec::canReencode(gif));
    EXPECT_FALSE(ChatImageCodec::encodeForSending(alpha).has_value());
    // Eligibility and gain are decided apart: a JPEG may be re-encoded, yet encodeForSending still
    // returns nothing when the result is not small enough. Callers must handle that even after
    // canReencode said yes.
    EXPECT_TRUE(ChatImageCodec::canReencode(small));
    EXPECT_FALSE(ChatImageCodec::encodeForSending(small).has_value());
    // They still get thumbnails, as JPEG.
    const std::optional<ChatImageCodec::Encoded> thumb = ChatImageCodec::thumbnail(alpha);
    ASSERT_TRUE(thumb.has_value());
    EXPECT_FALSE(decoded(thumb->data).isNull());
    // The single-pixel GIF is refused for re-encoding but can still be decoded for a preview.
    EXPECT_TRUE(ChatImageCodec::thumbnail(gif).has_value());
}

TEST_F(ChatImageCodecTest, ThumbnailsStayWithinTheByteCapAndNeverEnlarge)
{
    // Noise at this size is the hard case for the byte cap, since it compresses badly even when
    // scaled down.
    const QString big = write(QStringLiteral("big.jpg"), noise(3000, 2000), "jpeg", 95);
    const std::optional<ChatImageCodec::Encoded> thumb = ChatImageCodec::thumbnail(big);
    ASSERT_TRUE(thumb.has_value());
    EXPECT_LE(thumb->data.size(), ChatImageCodec::thumbnailMaxBytes);
    // The 400 pixel bound applies to the longer side, whichever it is.
    EXPECT_LE(std::max(thumb->width, thumb->height), 400);
    // The reported width and height must be those of the encoded JPEG, not of the source.
    EXPECT_EQ(decoded(thumb->data).size(), QSize(thumb->width, thumb->height));

    // Both sides are below 400, so the size has to come back unchanged; the pixel values play no
    // part here.
    const QString little = write(QStringLiteral("little.png"), QImage(300, 200, QImage::Format_RGB32), "png");
    const std::optional<ChatImageCodec::Encoded> same = ChatImageCodec::thumbnail(little);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(QSize(same->width, same->height), QSize(300, 200));
}

TEST_F(ChatImageCodecTest, WhatIsNotAReadablePictureYieldsNothing)
{
    const QString empty = writeBytes(QStringLiteral("empty.jpg"), {});
    const QString text = writeBytes(QStringLiteral("text.png"), "not a picture at all");
    // The first four bytes of a JPEG and nothing more: the signature looks right, but there is no
    // picture to read.
    const QString cut = writeBytes(QStringLiteral("cut.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4));
    // The last path is never written, so a missing file is held to the same answers as a broken
    // one.
    for (const QString& path : {empty, text, cut, folder.filePath(QStringLiteral("missing.jpg"))}) {
        EXPECT_FALSE(ChatImageCodec::canReencode(path)) << qPrintable(path);
        EXPECT_FALSE(ChatImageCodec::encodeForSending(path).has_value()) << qPrintable(path);
        EXPECT_FALSE(ChatImageCodec::thumbnail(path).has_value()) << qPrintable(path);
        EXPECT_FALSE(ChatImageCodec::pixelSize(path).has_value()) << qPrintable(path);
    }
}

TEST_F(ChatImageCodecTest, PicturesBeyondThePixelBoundAreRefusedBeforeDecoding)
{
    // A PNG header claiming 20000 × 20000 pixels, with nothing behind it.
    QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8);
    // A PNG chunk starts with its data length, big-endian, then its type. The explicit counts of
    // these literals keep their embedded zero bytes.
    png += QByteArray("\0\0\0\x0DIHDR", 8);
    // Width and height are each 0x00004E20, which is 20000. The type is repeated in front because
    // a chunk's checksum covers type and data but not the length.
    const QByteArray ihdr = QByteArray("IHDR\0\0\x4E\x20\0\0\x4E\x20\x08\x02\0\0\0", 17);
    // The type is already in the file, so its four bytes are skipped and the 13 data bytes follow.
    png += ihdr.sliced(4);
    // The checksum is a correct one, so a refusal cannot be put down to a damaged header.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(ihdr.constData()), uInt(ihdr.size())));
    // PNG stores the checksum with its most significant byte first.
    for (int shift : {24, 16, 8, 0})
        png += char((crc >> shift) & 0xFF);
    const QString huge = writeBytes(QStringLiteral("huge.png"), png);
    EXPECT_FALSE(ChatImageCodec::pixelSize(huge).has_value());
    EXPECT_FALSE(ChatImageCodec::thumbnail(huge).has_value());
}

TEST(ImageSnifferTest, FormatsAreToldFromTheirFirstBytes)
{
    using F = ImageSniffer::Format;
    const QByteArray pngSignature("\x89PNG\r\n\x1A\n", 8);
    // Each chunk is length, type, data and a four-byte checksum, here 13 + 4 zero bytes after the
    // type. The checksums are left at zero, so sniffing must not depend on them.
    const QByteArray ihdr = QByteArray("\0\0\0\x0DIHDR", 8) + QByteArray(13 + 4, '\0');
    // The literal is split because the a and c of acTL are hex digits and would be swallowed by
    // the \x08 escape. The ftyp literals below are split for the same reason.
    const QByteArray actl = QByteArray("\0\0\0\x08" "acTL", 8) + QByteArray(8 + 4, '\0');
    const QByteArray idat = QByteArray("\0\0\0\x00IDAT", 8) + QByteArray(4, '\0');
    struct Case {
        QByteArray head;
        F format;
    };
    const Case cases[] = {
        {QByteArray("\xFF\xD8\xFF\xE1", 4), F::jpeg},
        {pngSignature + ihdr + idat, F::png},
        {pngSignature + ihdr + actl + idat, F::apng},
        {pngSignature + ihdr + idat + actl, F::png}, // acTL after the image data does not count
        {QByteArray("GIF89a"), F::gif},
        {QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16), F::webp},
        {QByteArray("\0\0\0\x18" "ftypheic", 12), F::heif},
        {QByteArray("\0\0\0\x18" "ftypmp42", 12), F::unknown},
        {QByteArray("II*\0", 4), F::tiff},
        {QByteArray("BM"), F::bmp},
        {QByteArray(), F::unknown},
        {pngSignature + QByteArray("\xFF\xFF\xFF\xFF" "abcd", 8), F::png}, // a chunk longer than the head
    };
    // The bytes are printed as hex on failure, since most heads hold unprintable characters.
    for (const Case& c : cases)
        EXPECT_EQ(ImageSniffer::sniff(c.head), c.format) << c.head.toHex().constData();
}

TEST(MimeTypesTest, TheExtensionTableIsFixed)
{
    // The upper-case JPG entry shows that case is ignored. A name without an extension and one
    // with an unknown extension both give no type, rather than a generic fallback.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"a.JPG", QStringLiteral("image/jpeg")},    {"a.jpeg", QStringLiteral("image/jpeg")},
        {"a.png", QStringLiteral("image/png")},     {"a.gif", QStringLiteral("image/gif")},
        {"a.heic", QStringLiteral("image/heic")},   {"a.webp", QStringLiteral("image/webp")},
        {"a.tiff", QStringLiteral("image/tiff")},   {"a.bmp", QStringLiteral("image/bmp")},
        {"a.m4a", QStringLiteral("audio/mp4")},     {"a.mp4", QStringLiteral("video/mp4")},
        {"a.pdf", QStringLiteral("application/pdf")}, {"a.txt", QStringLiteral("text/plain")},
        {"noextension", std::nullopt},              {"a.qqqzz", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(mimeType(QString::fromLatin1(name)), expected) << name;
}

} // namespace
} // namespace tessarin
