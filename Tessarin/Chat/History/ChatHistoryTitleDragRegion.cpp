/*
 * Hands a left press on the title band to the platform's window move; other buttons get the
 * default handling.
 */
#include "Tessarin/Chat/History/ChatHistoryTitleDragRegion.h"

#include <QMouseEvent>
#include <QWindow>

namespace tessarin {

void ChatHistoryTitleDragRegion::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (QWindow* handle = window()->windowHandle())
        handle->startSystemMove();
}

} // namespace tessarin
