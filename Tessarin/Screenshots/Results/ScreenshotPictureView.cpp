/*
 * Draws a picture centred in the widget, enlarged or reduced to fit inside the padding.
 * pictureRect() works out the place, and an empty result means there is nothing to paint.
 */
#include "Tessarin/Screenshots/Results/ScreenshotPictureView.h"

#include <QPainter>

namespace tessarin {

ScreenshotPictureView::ScreenshotPictureView(int padding, QWidget* parent) : QWidget(parent), m_padding(padding)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ScreenshotPictureView::setImage(QImage image)
{
    m_image = std::move(image);
    update();
}

QRectF ScreenshotPictureView::pictureRect() const
{
    const QRectF area = QRectF(rect()).adjusted(m_padding, m_padding, -m_padding, -m_padding);
    if (m_image.isNull() || area.isEmpty())
        return {};
    // With padding 16, a 400x200 picture in a 232x232 view gets a 200x200 area and is drawn
    // 200x100 at (16, 66).
    QSizeF size = m_image.deviceIndependentSize();
    size.scale(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void ScreenshotPictureView::paintEvent(QPaintEvent*)
{
    const QRectF target = pictureRect();
    if (target.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_image);
}

} // namespace tessarin
