/*
 * Loads the picture behind a URL in the background and paints it so that it fills the widget. The
 * first show starts the first load; after that a changed URL starts another at once. Each load
 * carries a generation number, and its result is stored only if no newer load has begun meanwhile.
 * Painting reads only what was stored.
 */
#include "Tessarin/Moments/OwnProfileMomentThumbnail.h"

#include "Tessarin/Design/DesignTokens.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace tessarin {

OwnProfileMomentThumbnail::OwnProfileMomentThumbnail(QUrl url, LocalImageThumbnailLoader* thumbnails, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_thumbnails(thumbnails)
{
    setAccessibleName(QString());
}

void OwnProfileMomentThumbnail::setUrl(QUrl url)
{
    if (url == m_url)
        return;
    m_url = std::move(url);
    update();
    if (m_started)
        load();
}

LocalImageThumbnailLoader::Request OwnProfileMomentThumbnail::request(const QUrl& url, double displayScale)
{
    // NaN fails the comparison and counts as 1.
    const double scale = displayScale >= 1 ? displayScale : 1.0;
    // Rounds up, so a fractional scale is not short of pixels: 1.25 gives 82.5, requested as 83.
    return {url, QStringLiteral("own-profile-moment"), qint64(std::ceil(scale * pointsPerSide))};
}

void OwnProfileMomentThumbnail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        load();
    }
}

void OwnProfileMomentThumbnail::load()
{
    m_image.reset();
    m_loadedURL.reset();
    update();
    runLoad(++m_generation, request(m_url, devicePixelRatioF()));
}

QCoro::Task<void> OwnProfileMomentThumbnail::runLoad(quint64 generation, LocalImageThumbnailLoader::Request request)
{
    // The widget may be destroyed while the coroutine waits, so this guard is tested before any
    // member is read.
    QPointer<OwnProfileMomentThumbnail> self(this);
    std::optional<LocalImageThumbnail> loaded;
    try {
        if (m_thumbnails)
            loaded = co_await m_thumbnails->thumbnail(request);
    } catch (const std::exception&) {
        // An unreadable file keeps the placeholder; nothing is reported.
    }
    if (!self || generation != m_generation)
        co_return;
    m_image = std::move(loaded);
    // Recorded after a failed load too: finishedLoading() then turns true while showsImage() stays
    // false.
    m_loadedURL = request.url;
    update();
}

void OwnProfileMomentThumbnail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::secondaryBackground().in(this));
    if (!showsImage())
        return;
    const QImage& image = m_image->image;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    // Fill the frame keeping the aspect ratio; the overflow is cut off at the frame.
    const double scale = std::max(double(width()) / image.width(), double(height()) / image.height());
    // A 132 by 264 image in a 66 by 66 frame gets scale 0.5 and size 66 by 132, so the target
    // starts at y -33.
    const QSizeF shown(image.width() * scale, image.height() * scale);
    const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace tessarin
