/*
 * Checks, decodes, scales and encodes profile pictures, and turns each refusal into a Failure that
 * carries its kind. Bytes for an avatar or cover go through decode, which tests from cheapest to
 * dearest: byte count, first bytes, header, dimensions, then pixels. A picked file takes another
 * path, from coverData through coverJPEG and scaled to encodeImage, and is shrunk to fit where
 * decode would refuse it.
 */
#include "TessarinKit/Profile/ProfileImageCodec.h"

#include "TessarinKit/Messaging/ImageSniffer.h"
#include "TessarinKit/Messaging/PictureMetadata.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace tessarin::ProfileImageCodec {

namespace {
using Kind = Failure::Kind;

QByteArray formatName(Type type)
{
    return type == Type::png ? QByteArrayLiteral("png") : QByteArrayLiteral("jpeg");
}

ImageSniffer::Format sniffed(const QByteArray& data)
{
    // QByteArrayView::first() requires that many bytes to exist, so short data is passed whole.
    return ImageSniffer::sniff(QByteArrayView(data).first(std::min(data.size(), ImageSniffer::headLength)));
}

// The avatar and cover decoders differ in the rule they pass as fits, which is called with the
// size from the header.
template <typename Rule>
QImage decode(const QByteArray& data, Type type, Rule fits)
{
    // Empty data shares the tooLarge kind, and exactly maxByteCount bytes still pass.
    if (data.isEmpty() || data.size() > maxByteCount)
        throw Failure(Kind::tooLarge);
    // A peer's picture: its first bytes decide the type before any decoder sees it, and only the
    // decoder of that type reads it. An animated PNG or another format is refused here.
    const ImageSniffer::Format format = sniffed(data);
    if (format == ImageSniffer::Format::unknown)
        throw Failure(Kind::unreadable);
    if (format != (type == Type::png ? ImageSniffer::Format::png : ImageSniffer::Format::jpeg))
        throw Failure(Kind::wrongFormat);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, formatName(type));
    // Naming a format is just the first try for QImageReader; with detection left on it could fall
    // back to another plugin.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // An orientation tag is ignored, so the size tested below is that of the pixels returned.
    reader.setAutoTransform(false);
    if (!reader.canRead())
        throw Failure(Kind::unreadable);
    // A decoder may answer 0 when it cannot tell the number of images, so the test is for more
    // than one, not for exactly one.
    if (reader.imageCount() > 1)
        throw Failure(Kind::wrongFormat);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw Failure(Kind::wrongFormat);
    if (!fits(size))
        throw Failure(Kind::wrongDimensions);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw Failure(Kind::unreadable);
    return image;
}
} // namespace

// m_kind is declared before m_what, so it is already set when description() reads it. The UTF-8
// bytes are kept as a member because what() returns a pointer into them.
Failure::Failure(Kind kind)
    : m_kind(kind)
    , m_what(description().toUtf8())
{
}

QString Failure::description() const
{
    switch (m_kind) {
    case Kind::tooLarge:
        return QCoreApplication::translate("ProfileImageCodec", "图片太大，请换一张");
    case Kind::unreadable:
        return QCoreApplication::translate("ProfileImageCodec", "无法读取这张图片，请选择其他图片");
    case Kind::wrongFormat:
        return QCoreApplication::translate("ProfileImageCodec", "图片格式无效");
    case Kind::wrongDimensions:
        return QCoreApplication::translate("ProfileImageCodec", "图片尺寸无效");
    case Kind::encoding:
        return QCoreApplication::translate("ProfileImageCodec", "图片处理失败，请重试");
    }
    return {};
}

QImage decodeAvatar(const QByteArray& data, Type type)
{
    return decode(data, type, [](QSize size) { return size.width() == avatarPixelSize && size.height() == avatarPixelSize; });
}

QImage decodeCover(const QByteArray& data, Type type)
{
    return decode(data, type, [](QSize size) {
        return size.width() >= 1 && size.height() >= 1 && std::max(size.width(), size.height()) <= coverMaxPixelSize;
    });
}

QByteArray encodeImage(const QImage& image, Type type, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, formatName(type));
    if (quality >= 0)
        writer.setQuality(quality);
    // The pixels alone: a chosen picture's texts and profile would go to every viewer.
    if (image.isNull() || !writer.write(PictureMetadata::bare(image)))
        throw Failure(Kind::encoding);
    return bytes;
}

QImage scaled(const QImage& image, int maxPixelSize)
{
    const int longest = std::max(image.width(), image.height());
    if (maxPixelSize >= longest)
        return image;
    // With a limit of 2048, 4096×1000 gives factor 0.5 and 2048×500. For 8192×3 the factor is 0.25
    // and the height 0.75 floors to 0, so the lower bound of 1 keeps the image from vanishing.
    const double factor = double(maxPixelSize) / double(longest);
    const int width = std::max(1, int(std::floor(image.width() * factor)));
    const int height = std::max(1, int(std::floor(image.height() * factor)));
    const QImage result =
        image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    if (result.isNull())
        throw Failure(Kind::encoding);
    return result;
}

QByteArray coverJPEG(const QImage& image)
{
    // An image from coverData already fits and passes through scaled unchanged; the step matters
    // for images handed in directly.
    return encodeImage(scaled(image, coverMaxPixelSize), Type::jpeg, coverJPEGQuality);
}

QByteArray coverData(const QString& path)
{
    QImageReader reader(path);
    // The JPEG is written from the pixels alone, so the rotation has to be applied to them here.
    reader.setAutoTransform(true);
    if (!reader.canRead())
        throw Failure(Kind::unreadable);
    // Large photos are scaled while they are decoded, so their full size is never allocated.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw Failure(Kind::unreadable);
    // This size is taken before rotation. A quarter turn swaps the sides but keeps the longer one,
    // so the limit holds for the upright picture too.
    const int longest = std::max(size.width(), size.height());
    if (longest > coverMaxPixelSize) {
        const double factor = double(coverMaxPixelSize) / double(longest);
        reader.setScaledSize(QSize(std::max(1, int(std::floor(size.width() * factor))),
                                   std::max(1, int(std::floor(size.height() * factor)))));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw Failure(Kind::unreadable);
    return coverJPEG(image);
}

} // namespace tessarin::ProfileImageCodec
