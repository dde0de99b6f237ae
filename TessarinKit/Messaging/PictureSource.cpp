/*
 * Opens a picture file in two stages: open() checks the file size, sniffs the leading bytes and
 * reads the header, and the object it returns decodes pixels on request. HEIF goes through
 * HeifPicture, the other recognised formats through a QImageReader given an explicit format name.
 * Each decode opens the file again by the stored path, so the file must still be there after
 * open() has returned.
 */
#include "TessarinKit/Messaging/PictureSource.h"

#include "TessarinKit/Messaging/HeifPicture.h"
#include "TessarinKit/Messaging/UprightImageRead.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPixelFormat>

namespace tessarin {

namespace {

using Format = ImageSniffer::Format;

// HEIF and unknown give an empty name; open() and decode() branch away before either could reach a
// QImageReader.
QByteArray qtFormatName(Format format)
{
    switch (format) {
    case Format::jpeg:
        return "jpeg";
    case Format::png:
    case Format::apng:
        return "png";
    case Format::gif:
        return "gif";
    case Format::webp:
        return "webp";
    case Format::tiff:
        return "tiff";
    case Format::bmp:
        return "bmp";
    case Format::heif:
    case Format::unknown:
        break;
    }
    return {};
}

bool withinBounds(const QSize& size)
{
    // Both sides are widened to 64 bits before multiplying: 50000 x 50000 is 2.5 billion, which
    // would overflow a 32-bit int instead of comparing as too large.
    return size.width() >= 1 && size.height() >= 1
        && qint64(size.width()) * qint64(size.height()) <= PictureSource::maxPixels;
}

// Enough for the largest picture we accept, decoded as 32-bit pixels.
constexpr int allocationLimitMB = int(PictureSource::maxPixels * 4 / (1024 * 1024)) + 1;

} // namespace

void PictureSource::confine(QImageReader& reader)
{
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // 100,000,000 pixels of 4 bytes fill 381 whole megabytes and a fraction, so the added one
    // makes the limit 382.
    reader.setAllocationLimit(allocationLimitMB);
}

std::optional<PictureSource> PictureSource::open(const QString& path, Refusal* refusal)
{
    const auto refuse = [refusal](Refusal why) -> std::optional<PictureSource> {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < 1)
        return refuse(Refusal::unreadable);
    if (info.size() > maxFileBytes)
        return refuse(Refusal::tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(Refusal::unreadable);
    PictureSource source;
    source.m_path = path;
    source.m_format = ImageSniffer::sniff(file.read(ImageSniffer::headLength));
    file.close();
    if (source.m_format == Format::unknown)
        return refuse(Refusal::unreadable);

    if (source.m_format == Format::heif) {
        const std::optional<HeifPicture::Header> header = HeifPicture::readHeader(path);
        if (!header)
            return refuse(Refusal::unreadable);
        if (!withinBounds(header->size))
            return refuse(Refusal::tooLarge);
        source.m_stored = source.m_displayed = header->size;
        source.m_frames = header->images;
        source.m_alpha = header->hasAlpha;
        return source;
    }

    QImageReader reader(path, qtFormatName(source.m_format));
    confine(reader);
    if (!reader.canRead())
        return refuse(Refusal::unreadable);
    source.m_stored = reader.size();
    // An invalid size counts as empty too, so a picture whose reader cannot tell its size is
    // refused as unreadable, not as too large.
    if (source.m_stored.isEmpty())
        return refuse(Refusal::unreadable);
    if (!withinBounds(source.m_stored))
        return refuse(Refusal::tooLarge);
    source.m_displayed = uprightImageSize(reader);
    // For APNG the 2 is no real count, only "more than one". Other formats report 0 when the
    // reader cannot count, which is raised to 1.
    source.m_frames = source.m_format == Format::apng ? 2 : std::max(1, reader.imageCount());
    const QImage::Format pixels = reader.imageFormat();
    source.m_alpha = pixels != QImage::Format_Invalid
                  && QImage::toPixelFormat(pixels).alphaUsage() == QPixelFormat::UsesAlpha;
    return source;
}

QImage PictureSource::decode(int maxSide) const
{
    return m_format == Format::heif ? decodeHeif(maxSide) : decodeWithQt(maxSide);
}

QImage PictureSource::decodeWithQt(int maxSide) const
{
    QImageReader reader(m_path, qtFormatName(m_format));
    confine(reader);
    return readUprightImage(reader, maxSide);
}

QImage PictureSource::decodeHeif(int maxSide) const
{
    const QImage full = HeifPicture::decode(m_path, maxPixels);
    if (full.isNull())
        return full;
    const QSize target = boundedImageSize(full.size(), maxSide);
    // The target already has the picture's proportions, so ignoring the aspect here gives exactly
    // that size without visible distortion.
    return target == full.size() ? full : full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace tessarin
