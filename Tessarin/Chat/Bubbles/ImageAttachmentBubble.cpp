#include "Tessarin/Chat/Bubbles/ImageAttachmentBubble.h"

#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessarin {

ImageAttachmentBubble::ImageAttachmentBubble(Inputs inputs, QWidget* parent)
    : BubblePart(parent), m_inputs(std::move(inputs))
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_inputs.name);
    setAccessibleName(tr("图片"));
}

QSize ImageAttachmentBubble::tileSize(int maximumDimension)
{
    return {maximumDimension, maximumDimension * 3 / 4};
}

QSize ImageAttachmentBubble::sizeForWidth(int limit) const
{
    const QSize tile = tileSize(m_inputs.maximumDimension);
    if (tile.width() <= limit)
        return tile;
    return {std::max(limit, 1), std::max(limit, 1) * 3 / 4};
}

void ImageAttachmentBubble::paintTile(QPainter& painter, const QRect& rect, const QString& name, const QWidget* widget)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(path, DesignTokens::incomingBubble().in(widget));
    painter.setPen(QPen(DesignTokens::separator().in(widget), 1));
    painter.drawPath(path);
    painter.setPen(DesignTokens::secondaryLabel().in(widget));
    painter.setFont(Typography::font(Typography::Style::caption));
    const QString label = painter.fontMetrics().elidedText(name, Qt::ElideMiddle, rect.width() - 16);
    painter.drawText(rect.adjusted(8, 8, -8, -8), Qt::AlignCenter, tr("[图片]\n%1").arg(label));
    painter.restore();
}

void ImageAttachmentBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintTile(painter, rect(), m_inputs.name, this);
}

std::unique_ptr<QMimeData> ImageAttachmentBubble::dragData() const
{
    if (!m_inputs.localURL)
        return nullptr;
    return AttachmentDragOut::itemProvider(*m_inputs.localURL, m_inputs.name);
}

void ImageAttachmentBubble::mousePressEvent(QMouseEvent* event)
{
    m_drag.press(event);
}

void ImageAttachmentBubble::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.move(this, event, [this] { return dragData(); });
}

void ImageAttachmentBubble::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drag.release())
        return;
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (m_inputs.localURL || m_inputs.previewURL) {
        if (m_inputs.onOpen)
            m_inputs.onOpen();
    } else if (m_inputs.onRetry) {
        m_inputs.onRetry();
    }
}

} // namespace tessarin
