#include "Tessarin/Moments/MomentImageCache.h"

#include "Tessarin/Media/LocalImageThumbnailLoader.h"

#include <QPointer>

namespace tessarin {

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
