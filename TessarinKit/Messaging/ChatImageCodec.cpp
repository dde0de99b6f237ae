/*
 * Makes the versions of a picture file that a chat needs: a smaller JPEG, a copy without metadata,
 * a thumbnail, or just its dimensions. Each function opens the path anew and shares no state with
 * the others, so they can be called in any order, and an empty result stands for every kind of
 * failure. JPEG output goes through encode, which takes the bare pixels and flattens transparency.
 */
#include "TessarinKit/Messaging/ChatImageCodec.h"

#include "TessarinKit/Messaging/PictureMetadata.h"
#include "TessarinKit/Messaging/PictureSource.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>

namespace tessarin::ChatImageCodec {

namespace {

struct Attempt {
    int maxPixelSize;
    double quality;
};
// Tried from top to bottom, best result first: quality falls at 400 pixels before the size is
// halved. Keep entries of one size together, or thumbnail decodes that size again.
constexpr Attempt thumbnailAttempts[] = {{400, 0.6}, {400, 0.45}, {400, 0.3}, {400, 0.2}, {200, 0.2}};

std::optional<Encoded> encode(const QImage& decoded, double quality)
{
    if (decoded.isNull())
        return std::nullopt;
    // JPEG has no transparency: flatten onto white rather than let black show through.
    QImage opaque = PictureMetadata::bare(decoded);
    if (opaque.hasAlphaChannel()) {
        QImage flattened(opaque.size(), QImage::Format_RGB32);
        flattened.fill(Qt::white);
        QPainter painter(&flattened);
        painter.drawImage(0, 0, opaque);
        // Painting has to end before the image is assigned and encoded.
        painter.end();
        opaque = flattened;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Adding 0.5 rounds instead of truncating: 0.29 * 100 is slightly below 29 in floating point
    // and would otherwise become 28.
    writer.setQuality(std::clamp(int(quality * 100 + 0.5), 0, 100));
    if (!writer.write(opaque))
        return std::nullopt;
    return Encoded{bytes, opaque.width(), opaque.height()};
}

// A lossless PNG of the pixels alone.
std::optional<QByteArray> losslessPng(const QImage& decoded)
{
    const QImage pixels = PictureMetadata::bare(decoded);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (pixels.isNull() || !QImageWriter(&buffer, "png").write(pixels))
        return std::nullopt;
    return bytes;
}

} // namespace

// A JPEG holds one opaque frame, so animation or transparency would be lost. GIF is refused even
// with a single frame.
bool canReencode(const QString& path)
{
    const std::optional<PictureSource> source = PictureSource::open(path);
    if (!source || source->frameCount() != 1 || source->format() == ImageSniffer::Format::gif)
        return false;
    return !source->hasAlpha();
}

std::optional<Encoded> jpeg(const QString& path, int maxPixelSize, double quality)
{
    const std::optional<PictureSource> source = PictureSource::open(path);
    if (!source)
        return std::nullopt;
    return encode(source->decode(maxPixelSize), quality);
}

std::optional<Encoded> encodeForSending(const QString& path)
{
    if (!canReencode(path))
        return std::nullopt;
    const qint64 size = QFileInfo(path).size();
    if (size < 1)
        return std::nullopt;
    std::optional<Encoded> encoded = jpeg(path, sendingMaxPixelSize, sendingQuality);
    // The new file must save more than a fifth. For an original of 1,000,000 bytes, 799,999 is
    // accepted and 800,000 is not.
    if (!encoded || double(encoded->data.size()) >= 0.8 * double(size))
        return std::nullopt;
    return encoded;
}

std::optional<Unmarked> withoutMetadata(const QString& path)
{
    const std::optional<PictureSource> source = PictureSource::open(path);
    if (!source)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty second member means the original format was kept; otherwise it names the new
    // extension.
    if (std::optional<QByteArray> kept = PictureMetadata::withoutMetadata(file.readAll()))
        return Unmarked{std::move(*kept), std::nullopt};
    // HEIF, TIFF and BMP keep what they say in structures of their own: the first frame goes
    // re-encoded, at full size.
    const QSize size = source->displayedSize();
    // The longer side is the limit, so nothing is scaled down: 4000 for a picture of 4000 by 3000.
    const QImage decoded = source->decode(std::max(size.width(), size.height()));
    // Transparent pictures become PNG, because encode would put them on white.
    if (source->hasAlpha()) {
        if (std::optional<QByteArray> bytes = losslessPng(decoded))
            return Unmarked{std::move(*bytes), QStringLiteral("png")};
        return std::nullopt;
    }
    if (std::optional<Encoded> encoded = encode(decoded, reencodedQuality))
        return Unmarked{std::move(encoded->data), QStringLiteral("jpg")};
    return std::nullopt;
}

std::optional<Encoded> thumbnail(const QString& path)
{
    const std::optional<PictureSource> source = PictureSource::open(path);
    if (!source)
        return std::nullopt;
    // One decode per size; the quality ladder only re-encodes.
    QImage decoded;
    // Zero matches no size in the table, so the first round decodes.
    int decodedFor = 0;
    for (const Attempt& attempt : thumbnailAttempts) {
        if (decodedFor != attempt.maxPixelSize) {
            decoded = source->decode(attempt.maxPixelSize);
            decodedFor = attempt.maxPixelSize;
        }
        const std::optional<Encoded> encoded = encode(decoded, attempt.quality);
        if (!encoded)
            return std::nullopt;
        if (encoded->data.size() <= thumbnailMaxBytes)
            return encoded;
    }
    // Even the smallest attempt was over the limit; exactly thumbnailMaxBytes would still have
    // passed.
    return std::nullopt;
}

std::optional<QSize> pixelSize(const QString& path)
{
    const std::optional<PictureSource> source = PictureSource::open(path);
    if (!source)
        return std::nullopt;
    return source->displayedSize();
}

} // namespace tessarin::ChatImageCodec
