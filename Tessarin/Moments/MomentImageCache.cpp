#include "Tessarin/Moments/MomentImageCache.h"

#include "Tessarin/Media/LocalImageThumbnailLoader.h"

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

const QImage* MomentImageCache::image(const QUrl& url)
{
    const auto found = m_images.constFind(url);
    if (found == m_images.constEnd()) {
        m_images.insert(url, std::nullopt);
        load(url);
        return nullptr;
    }
    return *found && !(*found)->isNull() ? &**found : nullptr;
}

QCoro::Task<void> MomentImageCache::load(QUrl url)
{
    QPointer<MomentImageCache> self(this);
    QImage image;
    try {
        QCoro::Task<LocalImageThumbnail> loading =
            LocalImageThumbnailLoader::shared().thumbnail({url, QString(), pixelSize});
        image = (co_await std::move(loading)).image;
    } catch (const std::exception&) {
        // Left empty: the cell keeps its placeholder.
    }
    if (!self)
        co_return;
    self->m_images.insert(url, image);
    emit self->changed();
}

} // namespace tessarin
