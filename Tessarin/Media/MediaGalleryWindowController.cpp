#include "Tessarin/Media/MediaGalleryWindowController.h"

#include "Tessarin/Design/WindowPlacement.h"
#include "Tessarin/Media/MacMediaGalleryContext.h"
#include "Tessarin/Media/MacMediaGalleryView.h"
#include "Tessarin/Media/MediaGalleryWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QVBoxLayout>

namespace tessarin {

MediaGalleryWindowController::MediaGalleryWindowController(const QList<MediaGalleryItem>& items,
                                                           const QString& selectedID, AppModel* model,
                                                           std::optional<QRect> frame,
                                                           std::function<void(const MessageRecord&)> forward)
    : QWidget(nullptr, Qt::Window),
      m_context(new MacMediaGalleryContext(MediaGallerySelection{items, selectedID}, model, this))
{
    // Closing the gallery never ends the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    const int index = MediaGalleryWindow::indexOf(items, selectedID);
    setWindowTitle(MediaGalleryWindow::windowTitle(items.size(), index));
    setMinimumSize(minimumContentSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<MediaGalleryWindowController> self(this);
    MacMediaGalleryView::Callbacks callbacks;
    callbacks.onClose = [self] {
        if (self)
            self->close();
    };
    callbacks.onIndexChange = [self](int shown) {
        if (self)
            self->setWindowTitle(MediaGalleryWindow::windowTitle(self->m_context->selection().items.size(), shown));
    };
    callbacks.onPinChange = [self](bool pinned) {
        if (self)
            self->setPinned(pinned);
    };
    callbacks.onShortcutReady = [self](std::function<bool(const QString&)> handler) {
        if (self)
            self->m_handleZoom = std::move(handler);
    };
    callbacks.onForward = std::move(forward);
    m_view = new MacMediaGalleryView(m_context, std::move(callbacks), index);
    layout->addWidget(m_view);
    if (frame) {
        setGeometry(*frame);
    } else {
        resize(defaultSize);
        placeWindow(this);
    }
    // Keys of this window reach the gallery before its controls, as key equivalents do.
    qApp->installEventFilter(this);
}

MediaGalleryWindowController::~MediaGalleryWindowController()
{
    // The view before the context it reads.
    delete m_view.data();
}

void MediaGalleryWindowController::update(const QList<MediaGalleryItem>& items, const QString& selectedID,
                                          AppModel* model)
{
    m_context->setModel(model);
    m_context->setSelection(MediaGallerySelection{items, selectedID});
    m_context->increaseRevision();
    setWindowTitle(MediaGalleryWindow::windowTitle(items.size(), MediaGalleryWindow::indexOf(items, selectedID)));
}

MacMediaGalleryView* MediaGalleryWindowController::view() const
{
    return m_view;
}

bool MediaGalleryWindowController::handleShortcut(const QString& key)
{
    if (key == QLatin1String("w")) {
        close();
        return true;
    }
    return m_handleZoom && m_handleZoom(key);
}

void MediaGalleryWindowController::setPinned(bool pinned)
{
    if (pinned == isFloating())
        return;
    // Changing the flag hides a shown window; it comes back where it was.
    const bool shown = isVisible();
    const QRect frame = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, pinned);
    setGeometry(frame);
    if (shown)
        show();
}

bool MediaGalleryWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || m_closed)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    // Exactly Ctrl: with Shift, Alt, Meta or from the keypad the key is left to the window.
    if (key->modifiers() != Qt::ControlModifier)
        return false;
    const QString text = QKeySequence(key->key()).toString(QKeySequence::PortableText).toLower();
    return !text.isEmpty() && handleShortcut(text);
}

void MediaGalleryWindowController::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_closed)
        return;
    m_closed = true;
    const QRect frame = geometry();
    // The view goes with the window: its loads end and its temporary copies are deleted. Not
    // at once: a key of the view may be what closes the window.
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    m_handleZoom = nullptr;
    emit closed(frame);
}

} // namespace tessarin
