#include "TessarinKit/Messaging/HeifPicture.h"

#include <QTemporaryDir>

#include <libheif/heif.h>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace heif_picture_test {

// A HEIC picture of the given size, its left half red and its right half blue, written by libheif
// itself (lossless HEVC), so that reading it goes through the library the application opens.
bool writeHeic(const QString& path, int width, int height)
{
    heif_context* context = heif_context_alloc();
    heif_image* image = nullptr;
    heif_encoder* encoder = nullptr;
    bool written = heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code
            == heif_error_Ok
        && heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code == heif_error_Ok
        && heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok
        && heif_encoder_set_lossless(encoder, 1).code == heif_error_Ok;
    if (written) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* pixel = plane + y * stride + x * 3;
                pixel[0] = x < width / 2 ? 255 : 0;
                pixel[1] = 0;
                pixel[2] = x < width / 2 ? 0 : 255;
            }
        }
        written = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok
            && heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
    }
    if (encoder)
        heif_encoder_release(encoder);
    if (image)
        heif_image_release(image);
    heif_context_free(context);
    return written;
}

TEST(HeifPictureTest, ReadsTheHeaderAndThePixelsOfAPicture)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picture.heic"));
    ASSERT_TRUE(writeHeic(path, 64, 48));

    const std::optional<HeifPicture::Header> header = HeifPicture::readHeader(path);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->size, QSize(64, 48));
    EXPECT_EQ(header->images, 1);
    EXPECT_FALSE(header->hasAlpha);

    const QImage picture = HeifPicture::decode(path, 64 * 48);
    ASSERT_EQ(picture.size(), QSize(64, 48));
    const QColor left = picture.pixelColor(8, 24);
    const QColor right = picture.pixelColor(56, 24);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
    // Beyond the pixel bound, and a file that is not a picture, give nothing.
    EXPECT_TRUE(HeifPicture::decode(path, 64 * 48 - 1).isNull());
    EXPECT_FALSE(HeifPicture::readHeader(folder.filePath(QStringLiteral("missing.heic"))));
}

} // namespace heif_picture_test
} // namespace tessarin::test
