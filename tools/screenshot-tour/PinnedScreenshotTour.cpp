/*
 * Pins a piece of the main window as a floating panel and photographs it alone, with its menu and
 * after a resize. The window is grabbed once; that image supplies both the pinned region and the
 * backdrop on which panel and menu are painted.
 */
#include "tools/screenshot-tour/PinnedScreenshotTour.h"

#include "tools/screenshot-tour/TourWindowFrame.h"

#include "Tessarin/App/MainWindow.h"
#include "Tessarin/Screenshots/Pinned/PinnedImageController.h"
#include "Tessarin/Screenshots/Pinned/PinnedImageView.h"
#include "Tessarin/Screenshots/Pinned/PinnedPanel.h"
#include "Tessarin/Screenshots/Pinned/ScreenshotPinnedImageWindow.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace tessarin {

namespace {

// What a desktop would show: the window, the pinned panel floating over it and, when given,
// its open menu.
void shootOverWindow(const TourShot& shoot, const QString& name, const QImage& desktop, PinnedPanel* panel,
                     QPoint at, QMenu* menu = nullptr)
{
    // Painting detaches this copy from the shared image data, so the caller's backdrop stays
    // unchanged for the next picture.
    QImage composed = desktop;
    QPainter painter(&composed);
    painter.drawPixmap(at, panel->grab());
    if (menu)
        painter.drawPixmap(at + QPoint(120, 90), menu->grab());
    painter.end();
    shootPicture(shoot, name, composed);
}

// Plays a press, a move and a release on the bottom right corner. In a view of 440 by 280 the grip
// is at (436, 276), and a drag by (-180, 0) ends at (256, 276). The move names no button but
// reports the left one as held, as Qt does for a real drag.
void dragGrip(PinnedImageView* view, QPoint by)
{
    const QPoint grip(view->width() - 4, view->height() - 4);
    const QPoint global = view->mapToGlobal(grip);
    auto send = [view](QEvent::Type type, QPoint local, QPoint onScreen, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(local), QPointF(local), QPointF(onScreen), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, grip, global, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, grip + by, global + by, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grip + by, global + by, Qt::LeftButton, Qt::NoButton);
}

} // namespace

void shootPinnedScreenshots(const TourShot& shoot, MainWindow* window)
{
    const QImage desktop = window->grab().toImage();
    // The conversation's messages, as the editor would pin a selected region of them.
    const QRect region(290, 180, 440, 280);
    const QImage picture = desktop.copy(region);
    ScreenshotPinnedImageWindow pinned;
    PinnedImageController* controller = pinned.show(picture, QSizeF(region.size()));
    if (!controller)
        return;
    shoot(QStringLiteral("pinned-screenshot-01-panel"), controller->panel());
    const QPoint at(40, 330);
    QMenu* menu = controller->contextMenu();
    // popup returns at once, where exec would block. The offset equals the one used in
    // shootOverWindow, so the painted menu sits where it opened.
    menu->popup(controller->panel()->mapToGlobal(QPoint(120, 90)));
    shootOverWindow(shoot, QStringLiteral("pinned-screenshot-02-menu"), desktop, controller->panel(), at, menu);
    menu->hide();
    dragGrip(controller->view(), QPoint(-180, 0));
    shootOverWindow(shoot, QStringLiteral("pinned-screenshot-03-smaller"), desktop, controller->panel(), at);
    controller->closeImage();
}

} // namespace tessarin
