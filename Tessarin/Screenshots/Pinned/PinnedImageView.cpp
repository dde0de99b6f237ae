/*
 * Turns mouse input on a pinned picture into moves, resizes and closing of its window, and paints
 * the picture with an outline and grip marks. A left press stores the window's frame and the
 * pointer's screen position as the start of either a resize or a move. Later pointer moves are
 * measured from that stored start, and a release or the context menu clears both.
 */
#include "Tessarin/Screenshots/Pinned/PinnedImageView.h"

#include "Tessarin/Design/DesignTokens.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tessarin {

PinnedImageView::PinnedImageView(QImage image, QMenu* menu, QWidget* parent)
    : QWidget(parent), m_image(std::move(image)), m_menu(menu)
{
    setAccessibleName(tr("置顶截图，可拖动，双击关闭"));
    setCursor(Qt::OpenHandCursor);
}

// The result depends on the start frame and the total travel, so rounding does not add up over a
// drag. From a 200x100 frame, a pointer 10 right and 30 down gives dx 10 and dy 30 * 2 = 60; the
// larger one wins, and the frame becomes 260x130.
QRect PinnedImageView::resizedFrame(const QRect& start, const QPoint& pressedAt, const QPoint& now)
{
    const double aspect = double(start.width()) / double(std::max(start.height(), 1));
    const double dx = now.x() - pressedAt.x();
    const double dy = (now.y() - pressedAt.y()) * aspect;
    const double change = std::abs(dy) <= std::abs(dx) ? dx : dy;
    // Keeps the shorter side at 32: aspect 2 gives a smallest frame of 64x32, aspect 0.5 one of
    // 32x64.
    const double narrowest = minimumSide * aspect >= minimumSide ? minimumSide * aspect : minimumSide;
    const double width = std::max(start.width() + change, narrowest);
    return QRect(start.topLeft(), QSize(int(std::lround(width)), int(std::lround(width / aspect))));
}

void PinnedImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !window()) {
        event->ignore();
        return;
    }
    const Press press{window()->geometry(), event->globalPosition().toPoint()};
    const QRect grip(width() - gripSize, height() - gripSize, gripSize, gripSize);
    if (grip.contains(event->position().toPoint()))
        m_resizeStart = press;
    else
        m_moveStart = press;
}

void PinnedImageView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->globalPosition().toPoint();
    if (m_resizeStart) {
        window()->setGeometry(resizedFrame(m_resizeStart->frame, m_resizeStart->mouse, at));
        window()->repaint();
        return;
    }
    if (!m_moveStart)
        return;
    // The window manager moves the window when it can; offscreen and on managers that refuse,
    // the window follows the pointer itself.
    const bool beyondClick = (at - m_moveStart->mouse).manhattanLength() >= QApplication::startDragDistance();
    // Once the system move has started, the stored start is dropped so that later move events here
    // do not compete with it.
    if (beyondClick && window()->windowHandle() && window()->windowHandle()->startSystemMove()) {
        m_moveStart.reset();
        return;
    }
    window()->move(m_moveStart->frame.topLeft() + (at - m_moveStart->mouse));
}

void PinnedImageView::mouseReleaseEvent(QMouseEvent*)
{
    m_resizeStart.reset();
    m_moveStart.reset();
}

void PinnedImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && window())
        window()->close();
}

void PinnedImageView::contextMenuEvent(QContextMenuEvent* event)
{
    // The open menu takes the mouse, so the release that would end a drag may not reach this view.
    m_resizeStart.reset();
    m_moveStart.reset();
    m_menu->popup(event->globalPos());
}

void PinnedImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, m_image);
    // No shadow sets a borderless window off from what lies under it here: a hairline does.
    QColor outline = DesignTokens::primaryLabel().in(this);
    outline.setAlphaF(0.22f);
    painter.setPen(QPen(outline, 1));
    // Half a pixel inward keeps the one-pixel line within the picture's edge.
    painter.drawRect(target.adjusted(0.5, 0.5, -0.5, -0.5));

    painter.setRenderHint(QPainter::Antialiasing);
    QColor grip = DesignTokens::secondaryLabel().in(this);
    grip.setAlphaF(grip.alphaF() * 0.65f);
    painter.setPen(QPen(grip, 1));
    const double w = width();
    const double h = height();
    painter.drawLine(QPointF(w - 7, h - 3), QPointF(w - 3, h - 7));
    painter.drawLine(QPointF(w - 11, h - 3), QPointF(w - 3, h - 11));
}

} // namespace tessarin
