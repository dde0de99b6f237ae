/*
 * Opens a panel for a picture through a controller that is a child of this object, and lists that
 * controller by its identifier until it signals closing.
 */
#include "Tessarin/Screenshots/Pinned/ScreenshotPinnedImageWindow.h"

#include "Tessarin/Screenshots/Pinned/PinnedImageController.h"
#include "Tessarin/Screenshots/Pinned/PinnedPanel.h"

namespace tessarin {

ScreenshotPinnedImageWindow::ScreenshotPinnedImageWindow(QObject* parent) : QObject(parent) {}

PinnedImageController* ScreenshotPinnedImageWindow::show(const QImage& image, std::optional<QSizeF> displaySize)
{
    if (image.isNull())
        return nullptr;
    auto* controller = new PinnedImageController(image, displaySize, this);
    m_open.insert(controller->identifier(), controller);
    connect(controller, &PinnedImageController::closing, this, [this, controller] {
        // Taken out at once, so openControllers() no longer lists a controller that is waiting for
        // deletion.
        m_open.remove(controller->identifier());
        // Later: the panel's close event is still running.
        controller->deleteLater();
    });
    controller->panel()->show();
    controller->panel()->raise();
    return controller;
}

} // namespace tessarin
