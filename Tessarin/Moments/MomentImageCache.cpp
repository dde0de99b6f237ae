/*
 * Loads pictures on demand and remembers the outcome per URL. A first request starts a coroutine
 * and yields null; its end stores the picture, or an empty one for a failure, and emits the signal
 * that leads to the next request.
 */
#include "Tessarin/Moments/MomentImageCache.h"

#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Media/PictureLoadStops.h"

#include <QPainter>
#include <QPointer>

namespace tessarin {

void MomentImageCache::drawCover(QPainter& painter, const QRect& box, const QImage& image)
{
    const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - scaled.width() / 2 + 0.5, box.center().y() - scaled.height() / 2 + 0.5,
                        scaled.width(), scaled.height());
    painter.save();
    painter.setClipRect(box);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

MomentImageCache::~MomentImageCache()
{
    keepLoadingOnly({});
}

const QImage* MomentImageCache::image(const QUrl& url)
{
    // A stored null image marks a failure, so that URL is not tried again. The returned pointer
    // points into the hash and must not be kept past its next change.
    const auto found = m_images.constFind(url);
    if (found != m_images.constEnd())
        return found->isNull() ? nullptr : &*found;
    if (!m_loading.contains(url)) {
        const std::stop_source stop;
        // Entered before the call, because without a loader the coroutine finishes at once and
        // removes the entry itself.
        m_loading.insert(url, stop);
        load(url, stop);
    }
    return nullptr;
}

void MomentImageCache::keepLoadingOnly(const QSet<QUrl>& shown)
{
    stopPictureLoadsBut(m_loading, shown);
}

QCoro::Task<void> MomentImageCache::load(QUrl url, std::stop_source stop)
{
    QPointer<MomentImageCache> self(this);
    QImage image;
    try {
        if (m_thumbnails) {
            QCoro::Task<LocalImageThumbnail> loading =
                m_thumbnails->thumbnail({url, QString(), pixelSize}, stop.get_token());
            image = (co_await std::move(loading)).image;
        }
    } catch (const std::exception&) {
        // Left empty: the cell keeps its placeholder.
    }
    // Taken back: a later ask may have started a load of its own.
    if (!self || stop.stop_requested())
        co_return;
    // Reached only by a load that was not stopped, so the entry removed is its own.
    self->m_loading.remove(url);
    self->m_images.insert(url, image);
    emit self->changed();
}

} // namespace tessarin
