/*
 * Renders each icon once as a black mask at screen resolution and derives coloured pixmaps from
 * it; the tinted results are not cached.
 */
#include "Tessarin/Design/AppIconImage.h"

#include "Tessarin/Design/AppIconView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace tessarin {

AppIconImageCache& AppIconImageCache::shared()
{
    static AppIconImageCache cache;
    return cache;
}

QImage AppIconImageCache::image(AppIcon icon, AppIconVariant variant, double size)
{
    const Key key{icon, variant, size};
    const auto it = m_storage.constFind(key);
    if (it != m_storage.constEnd())
        return *it;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->devicePixelRatio() : 2.0;
    // Rounds up so no part is cut off: size 15 at ratio 1.5 is 22.5, so 23 pixels. The minimum of
    // 1 avoids a null image for size 0.
    const int side = std::max(1, int(std::ceil(size * scale)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        AppIconView::paint(painter, QRectF(0, 0, side, side), icon, variant, Qt::black);
    }
    // Set after painting, so the rectangle painted above counts in pixels.
    image.setDevicePixelRatio(scale);
    m_storage.insert(key, image);
    return image;
}

QPixmap AppIconImageCache::pixmap(AppIcon icon, AppIconVariant variant, double size, const QColor& color)
{
    QImage tinted = image(icon, variant, size).copy();
    {
        QPainter painter(&tinted);
        // SourceIn keeps the mask's alpha and replaces its black with the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), color);
    }
    return QPixmap::fromImage(tinted);
}

} // namespace tessarin
