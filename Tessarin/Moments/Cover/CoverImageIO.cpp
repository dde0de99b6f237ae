/*
 * Decodes a picked local picture on a worker thread and paints a chosen part of a picture into
 * JPEG bytes. Failure comes back as a null image or empty bytes, so callers test the result.
 * renderCover() works on the calling thread and polls a flag that another thread may set.
 */
#include "Tessarin/Moments/Cover/CoverImageIO.h"

#include "Tessarin/Moments/Cover/CoverCropGeometry.h"
#include "TessarinKit/Messaging/PictureSource.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoro/QCoroFuture>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace tessarin::CoverImageIO {

QImage readImage(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    const std::optional<PictureSource> source = PictureSource::open(url.toLocalFile());
    if (!source)
        return {};
    return source->decode(maximumLoadedSide);
}

QCoro::Task<QImage> loadImage(QUrl url)
{
    QFuture<QImage> reading = QtConcurrent::run([url] { return readImage(url); });
    const QImage image = co_await reading;
    co_return image;
}

QByteArray renderCover(const QImage& image, const QRectF& crop, const std::atomic_bool& cancelled)
{
    // Written as !(x > 0) so that a NaN side is refused along with zero and negative ones.
    if (cancelled || image.isNull() || !(crop.width() > 0) || !(crop.height() > 0))
        return {};
    const QSize size = CoverCropGeometry::renderedSize(crop.size());
    QImage cover(size, QImage::Format_RGB32);
    if (cover.isNull())
        return {};
    cover.setColorSpace(QColorSpace::SRgb);
    // A new QImage has undefined pixels, and transparent parts of the picture blend into this
    // black.
    cover.fill(Qt::black);
    {
        const double sx = size.width() / crop.width();
        const double sy = size.height() / crop.height();
        QPainter painter(&cover);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The whole picture is scaled and shifted so that the crop's corner lands on the cover's
        // origin. With a crop at x = 100 drawn at half size, sx is 0.5 and the picture starts at
        // -50; whatever falls outside the cover is clipped.
        painter.drawImage(QRectF(-crop.x() * sx, -crop.y() * sy, image.width() * sx, image.height() * sy), image);
    }
    if (cancelled)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(cover) || cancelled)
        return {};
    return bytes;
}

} // namespace tessarin::CoverImageIO
