/*
 * Opens, reuses and forgets the gallery window. A first request creates a controller, later ones
 * update it, and its closed signal stores the frame and releases it, so the next request builds a
 * new window at that place.
 */
#include "Tessarin/Media/MediaGalleryWindow.h"

#include "Tessarin/Media/MediaGalleryWindowController.h"

#include <QApplication>

namespace tessarin {

MediaGalleryWindow::MediaGalleryWindow(std::function<void(const MessageRecord&)> forward, QObject* parent)
    : QObject(parent), m_forward(std::move(forward))
{
}

MediaGalleryWindow::~MediaGalleryWindow()
{
    // The controller is created without a parent, so an open one has to be deleted here.
    delete m_current.data();
}

void MediaGalleryWindow::show(const QList<MediaGalleryItem>& items, const QString& selectedID, AppModel* model)
{
    if (items.isEmpty())
        return;
    if (m_current) {
        m_current->update(items, selectedID, model);
        if (m_current->isMinimized())
            m_current->showNormal();
    } else {
        delete m_current.data();
        m_current = new MediaGalleryWindowController(items, selectedID, model, m_lastFrame, m_forward);
        connect(m_current, &MediaGalleryWindowController::closed, this,
                [this, controller = m_current.data()](QRect frame) {
                    m_lastFrame = frame;
                    closed(controller);
                });
        m_current->show();
    }
    m_current->raise();
    m_current->activateWindow();
}

void MediaGalleryWindow::closed(MediaGalleryWindowController* controller)
{
    // The pointer is cleared at once, so a new request opens a fresh window, but deletion waits
    // for the event loop because this runs inside the controller's own signal.
    if (m_current == controller)
        m_current.clear();
    controller->deleteLater();
}

MediaGalleryWindowController* MediaGalleryWindow::current() const
{
    return m_current;
}

QString MediaGalleryWindow::windowTitle(qsizetype count, qsizetype index)
{
    // Index 2 of 5 items gives "3 / 5".
    return tr("%1 / %2").arg(index + 1).arg(count);
}

int MediaGalleryWindow::indexOf(const QList<MediaGalleryItem>& items, const QString& id)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].id == id)
            return int(i);
    }
    return 0;
}

} // namespace tessarin
