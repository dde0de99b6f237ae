/*
 * Keeps viewer windows alive and cleans up after them. show() creates a Controller, which builds a
 * window around a preview and its viewer state, and enters it in the shared table. The controller
 * watches its window for the Close event; windowWillClose() then closes the state, deletes the
 * owned files, leaves the table and schedules the controller's own deletion, which finally takes
 * the window along.
 */
#include "Tessarin/Media/MediaViewerWindow.h"

#include "Tessarin/Design/WindowPlacement.h"
#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Media/MomentImagePreview.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace tessarin::MediaViewerWindow {

QHash<QUuid, Controller*>& controllers()
{
    static QHash<QUuid, Controller*> open;
    return open;
}

Controller::Controller(const QList<MomentPreviewMedia>& media, const std::optional<QString>& selectedID, FavoriteAction onFavorite,
                       ForwardAction onForward, QList<QUrl> ownedURLs, MediaViewerImageLoader* loader)
    // A child of the application, so a window still open at quit is torn down with it.
    : QObject(QCoreApplication::instance())
    , m_ownedURLs(std::move(ownedURLs))
    , m_loader(loader ? loader : &MediaViewerImageLoader::shared())
    , m_viewerState(new MediaViewerState(media, selectedID, m_loader, this))
{
    auto* window = new QWidget(nullptr, Qt::Window);
    // Closing just hides the window; the controller deletes it in its destructor.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(tr("图片与视频"));
    window->setMinimumSize(560, 420);
    window->resize(900, 660);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    const QPointer<Controller> self(this);
    // The preview closes the window rather than the controller, so the button, Esc and the window
    // frame all end in the same Close event.
    m_preview = new MomentImagePreview(m_viewerState, std::move(onFavorite), std::move(onForward), [self] {
        if (self && self->m_window)
            self->m_window->close();
    }, window);
    layout->addWidget(m_preview);
    window->installEventFilter(this);
    m_window = window;
    placeWindow(window);
}

QWidget* Controller::window() const
{
    return m_window;
}

MomentImagePreview* Controller::preview() const
{
    return m_preview;
}

// If the window never closed, the cleanup runs here; otherwise m_closed makes it return at once.
// The window goes before the viewer state, a child freed later by QObject, so the preview's
// destructor still finds it.
Controller::~Controller()
{
    windowWillClose();
    delete m_window;
}

bool Controller::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

// Reached from the Close event and from the destructor; m_closed lets the cleanup run once.
void Controller::windowWillClose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_viewerState->close();
    // Deferred, because the close may have begun in a handler of the preview that is still
    // running.
    if (m_preview)
        m_preview->deleteLater();
    if (m_loader) {
        for (const QUrl& url : std::as_const(m_ownedURLs))
            m_loader->removeTemporary(url);
    }
    // Leaves the table before the deferred deletion, so no lookup returns a controller that is
    // about to go.
    controllers().remove(m_identifier);
    deleteLater();
}

Controller* show(const QList<MomentPreviewMedia>& media, const std::optional<QString>& selectedID, FavoriteAction onFavorite,
                 ForwardAction onForward, QList<QUrl> ownedURLs, MediaViewerImageLoader* loader)
{
    auto* controller = new Controller(media, selectedID, std::move(onFavorite), std::move(onForward), std::move(ownedURLs), loader);
    controllers().insert(controller->identifier(), controller);
    controller->window()->show();
    controller->window()->raise();
    controller->window()->activateWindow();
    return controller;
}

} // namespace tessarin::MediaViewerWindow
