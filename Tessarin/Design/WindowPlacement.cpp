/*
 * Sizes and positions windows within the free area of a screen, and brings them to the front. The
 * rule itself is plain rectangle arithmetic on whole frames; the functions that take widgets
 * choose the screen, add the decoration to the sizes going in and take it off the result.
 */
#include "Tessarin/Design/WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tessarin {

QRect placedWindowGeometry(QSize size, QSize minimum, QRect available, std::optional<QPoint> centre)
{
    if (available.isEmpty())
        return QRect(QPoint(), size);
    // The minimum is applied last, so it wins over the free area.
    const QSize fitted(std::max(minimum.width(), std::min(size.width(), available.width())),
                       std::max(minimum.height(), std::min(size.height(), available.height())));
    QRect frame(QPoint(), fitted);
    frame.moveCenter(centre.value_or(available.center()));
    // QRect::right() is left + width - 1, hence the + 1. In an area from 0 to 799, a frame 300
    // wide centred at 780 would start at 631 and is moved to 500. The outer max keeps the left
    // edge visible when the frame is wider than the area.
    frame.moveLeft(std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width())));
    frame.moveTop(std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height())));
    return frame;
}

namespace {
QScreen* screenFor(const QWidget* anchor)
{
    if (anchor && anchor->window()->screen())
        return anchor->window()->screen();
    if (const QWidget* active = QApplication::activeWindow())
        return active->screen();
    return QGuiApplication::primaryScreen();
}
} // namespace

namespace {
void placeOnScreen(QWidget* window, const QWidget* anchor, bool overAnchor)
{
    if (!window)
        return;
    QScreen* screen = screenFor(anchor);
    if (!screen)
        return;
    // What the window manager adds around the content, once it is known: the whole frame must
    // fit, and a window's position is its frame's.
    const QRect frame = window->frameGeometry();
    const QRect content = window->geometry();
    // Zero in both directions as long as the frame and the content have the same geometry.
    const QSize decoration(frame.width() - content.width(), frame.height() - content.height());
    std::optional<QPoint> centre;
    // A hidden anchor still decides the screen, but not the centre.
    if (overAnchor && anchor && anchor->window()->isVisible())
        centre = anchor->window()->frameGeometry().center();
    const QRect placed = placedWindowGeometry(window->size() + decoration, window->minimumSize() + decoration,
                                              screen->availableGeometry(), centre);
    // resize() takes the content's size while move() takes the frame's corner, so the decoration
    // comes off only here.
    if (placed.size() - decoration != window->size())
        window->resize(placed.size() - decoration);
    window->move(placed.topLeft());
}
} // namespace

void placeWindow(QWidget* window, const QWidget* anchor) { placeOnScreen(window, anchor, false); }

void placeWindowOver(QWidget* window, const QWidget* anchor) { placeOnScreen(window, anchor, true); }

void bringWindowForward(QWidget* window)
{
    // Clears just this flag, so a window that was also maximised stays so.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace tessarin
