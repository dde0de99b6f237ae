#include "Tessarin/Chat/Bubbles/StackedImagePreview.h"

#include "Tessarin/Chat/Bubbles/ImageAttachmentBubble.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace tessarin {

StackedImagePreview::StackedImagePreview(QStringList names, int maximumDimension, std::optional<QUrl> topLocalURL,
                                         std::function<void()> onOpenTop, QWidget* parent)
    : BubblePart(parent), m_names(names.mid(0, 3)), m_maximumDimension(maximumDimension),
      m_topLocalURL(std::move(topLocalURL)), m_onOpenTop(std::move(onOpenTop))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("图片"));
}

QSize StackedImagePreview::sizeForWidth(int) const
{
    // The layers beneath overhang the top tile; the group keeps 18 points on its trailing and bottom edges.
    const QSize tile = ImageAttachmentBubble::tileSize(m_maximumDimension);
    return {tile.width() + trailingPadding, tile.height() + trailingPadding};
}

// The fanned tiles (turned, antialiased paths and text) are drawn once into a picture kept in
// the shared pixmap cache: a scrolling timeline repaints every visible row on every step.
void StackedImagePreview::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    const QSize size = sizeForWidth(0);
    QString names; // each name after its length, so no two lists share a key
    for (const QString& name : m_names)
        names += QString::number(name.size()) + QLatin1Char(':') + name;
    const QString key = QStringList{QStringLiteral("stacked-image-preview"), names, QString::number(m_maximumDimension), QString::number(ratio),
                                    QString::number(DesignTokens::incomingBubble().in(this).rgba()),
                                    QString::number(DesignTokens::separator().in(this).rgba()),
                                    QString::number(DesignTokens::secondaryLabel().in(this).rgba()),
                                    Typography::font(Typography::Style::caption).key(),
                                    ImageAttachmentBubble::tr("[图片]\n%1")}
                            .join(QLatin1Char('\n'));
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(size * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter layers(&picture);
        paintLayers(layers);
        layers.end();
        QPixmapCache::insert(key, picture);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}

void StackedImagePreview::paintLayers(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize tile = ImageAttachmentBubble::tileSize(m_maximumDimension);
    for (int k = int(m_names.size()) - 1; k >= 0; --k) {
        painter.save();
        const QPoint offset = layerOffset(k);
        painter.translate(offset.x() + tile.width() / 2.0, offset.y() + tile.height() / 2.0);
        painter.rotate(layerRotation(k));
        painter.translate(-tile.width() / 2.0, -tile.height() / 2.0);
        ImageAttachmentBubble::paintTile(painter, QRect(QPoint(0, 0), tile), m_names.at(k), this);
        painter.restore();
    }
}

QRect StackedImagePreview::topLayer() const
{
    return {QPoint(0, 0), ImageAttachmentBubble::tileSize(m_maximumDimension)};
}

std::unique_ptr<QMimeData> StackedImagePreview::dragData() const
{
    if (!m_topLocalURL || m_names.isEmpty())
        return nullptr;
    return AttachmentDragOut::itemProvider(*m_topLocalURL, m_names.first());
}

void StackedImagePreview::mousePressEvent(QMouseEvent* event)
{
    if (topLayer().contains(event->position().toPoint()))
        m_drag.press(event);
}

void StackedImagePreview::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.move(this, event, [this] { return dragData(); });
}

void StackedImagePreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drag.release())
        return;
    if (event->button() == Qt::LeftButton && topLayer().contains(event->position().toPoint()) && m_onOpenTop)
        m_onOpenTop();
}

} // namespace tessarin
