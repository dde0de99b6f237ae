/*
 * Supplies small pictures for a favorite's local media and paints them. Painting asks picture for
 * the image; a miss can start a load and returns null, so a placeholder is drawn, and the changed
 * signal at the load's end tells listeners they can paint again. One key, made of the file and the
 * pixel size, links the cache, the running loads and the failed ones.
 */
#include "Tessarin/Favorites/FavoriteLocalMediaThumbnail.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Media/PictureLoadStops.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace tessarin {

FavoriteLocalMediaThumbnail::FavoriteLocalMediaThumbnail(LocalImageThumbnailLoader* thumbnails, QObject* parent)
    : QObject(parent), m_thumbnails(thumbnails)
{
    // The limit is in bytes, which is why load inserts each picture at its size in bytes.
    m_pictures.setMaxCost(LocalImageThumbnailLoader::byteLimit);
}

FavoriteLocalMediaThumbnail::~FavoriteLocalMediaThumbnail()
{
    // An empty list keeps no key, so no running load is spared; the scale plays no part.
    keepLoadingOnly({}, 1);
}

// The poster comes first for either kind; a video without one has no source and keeps its
// placeholder.
std::optional<QUrl> FavoriteLocalMediaThumbnail::pictureSource(const FavoriteLocalMedia& media)
{
    if (media.posterURL)
        return media.posterURL;
    if (media.kind == MomentFavoriteSnapshot::Media::Kind::image)
        return media.url;
    return std::nullopt;
}

qint64 FavoriteLocalMediaThumbnail::maximumPixelSize(double displayScale)
{
    // A scale below 1 counts as 1, and a fraction of a pixel rounds up.
    return qint64(std::ceil(longestSidePoints * std::max(1.0, displayScale)));
}

std::optional<QString> FavoriteLocalMediaThumbnail::keyOf(const FavoriteLocalMedia& media, double displayScale)
{
    const std::optional<QUrl> source = pictureSource(media);
    if (!source)
        return std::nullopt;
    return source->toString() + QLatin1Char('@') + QString::number(maximumPixelSize(displayScale));
}

// The cache owns the picture returned, and a later insert may evict it, so use it at once and do
// not keep the pointer.
const QImage* FavoriteLocalMediaThumbnail::picture(const FavoriteLocalMedia& media, double displayScale)
{
    const std::optional<QString> key = keyOf(media, displayScale);
    if (!key)
        return nullptr;
    if (const QImage* cached = m_pictures.object(*key))
        return cached;
    if (!m_failed.contains(*key) && !m_loading.contains(*key)) {
        const std::stop_source stop;
        // Entered before the load starts, because a load can end before the call returns and
        // removes its key then. The stored copy shares its stop state with the one passed on.
        m_loading.insert(*key, stop);
        load(*pictureSource(media), maximumPixelSize(displayScale), *key, stop);
    }
    return nullptr;
}

void FavoriteLocalMediaThumbnail::keepLoadingOnly(const QList<FavoriteLocalMedia>& shown, double displayScale)
{
    QSet<QString> kept;
    for (const FavoriteLocalMedia& media : shown) {
        if (const std::optional<QString> key = keyOf(media, displayScale))
            kept.insert(*key);
    }
    stopPictureLoadsBut(m_loading, kept);
}

QCoro::Task<void> FavoriteLocalMediaThumbnail::load(QUrl file, qint64 pixels, QString key, std::stop_source stop)
{
    QPointer<FavoriteLocalMediaThumbnail> self(this);
    std::optional<QImage> image;
    // An exception leaves image empty and so counts as a failure, the same as a null picture.
    try {
        if (m_thumbnails) {
            QCoro::Task<LocalImageThumbnail> loading = m_thumbnails->thumbnail({file, version, pixels}, stop.get_token());
            const LocalImageThumbnail thumbnail = co_await std::move(loading);
            image = thumbnail.image;
        }
    } catch (const std::exception&) {
    }
    // Taken back: not a failure, and a later ask may have started a load of its own.
    if (!self || stop.stop_requested())
        co_return;
    self->m_loading.remove(key);
    // The cache takes ownership of the copy. A key that failed is not loaded again by this object.
    if (image && !image->isNull())
        self->m_pictures.insert(key, new QImage(*image), qMax<qsizetype>(1, image->sizeInBytes()));
    else
        self->m_failed.insert(key);
    Q_EMIT self->changed();
}

void FavoriteLocalMediaThumbnail::paint(QPainter& painter, const QRectF& rect, const FavoriteLocalMedia& media,
                                        const QWidget* widget)
{
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.fillRect(rect, DesignTokens::cardSurface().in(widget));
    const double scale = widget ? widget->devicePixelRatioF() : 1.0;
    if (const QImage* image = picture(media, scale)) {
        // Aspect fill: the picture covers the rectangle and is cut at the longer side.
        const QSizeF size = QSizeF(image->size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        // Centred on the rectangle: a 200 by 100 picture in a 60 by 60 rectangle scales to 120 by
        // 60, and the clip cuts 30 from each side.
        const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                            size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *image);
    } else {
        const bool video = media.kind == MomentFavoriteSnapshot::Media::Kind::video;
        AppIconView::paint(painter, QRectF(rect.center().x() - 10, rect.center().y() - 10, 20, 20),
                           video ? AppIcon::video : AppIcon::photo, AppIconVariant::outline,
                           DesignTokens::secondaryLabel().in(widget));
    }
    painter.restore();
}

} // namespace tessarin
