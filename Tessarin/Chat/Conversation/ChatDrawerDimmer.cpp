/*
 * Covers its area with black at alpha 20 (0.08 * 255 = 20.4, cut to an int) and calls the
 * callback, which must not be empty, on left release.
 */
#include "Tessarin/Chat/Conversation/ChatDrawerDimmer.h"

#include <QMouseEvent>
#include <QPainter>

namespace tessarin {

ChatDrawerDimmer::ChatDrawerDimmer(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
}

void ChatDrawerDimmer::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(0, 0, 0, int(0.08 * 255))); }

void ChatDrawerDimmer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_onTap();
}

} // namespace tessarin
