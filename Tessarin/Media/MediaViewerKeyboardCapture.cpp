/*
 * While it is shown, the widget sits as an event filter on the whole application, so it sees key
 * presses before the focused widget does. Showing it installs the filter; hiding or destroying it
 * takes the filter out. Key presses go through handleKeyDown(), and a true result from there ends
 * the event's delivery.
 */
#include "Tessarin/Media/MediaViewerKeyboardCapture.h"

#include <QApplication>
#include <QKeyEvent>

namespace tessarin {

MediaViewerKeyboardCapture::MediaViewerKeyboardCapture(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
}

MediaViewerKeyboardCapture::~MediaViewerKeyboardCapture()
{
    removeMonitor();
}

void MediaViewerKeyboardCapture::installMonitor()
{
    // Taking out an earlier filter first also clears m_monitoring, so the early return below
    // leaves neither a filter nor a set flag behind.
    removeMonitor();
    if (!window() || !qApp)
        return;
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void MediaViewerKeyboardCapture::removeMonitor()
{
    if (m_monitoring && qApp)
        qApp->removeEventFilter(this);
    m_monitoring = false;
}

void MediaViewerKeyboardCapture::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    installMonitor();
}

void MediaViewerKeyboardCapture::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    removeMonitor();
}

bool MediaViewerKeyboardCapture::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && handleKeyDown(watched, *static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool MediaViewerKeyboardCapture::handleKeyDown(QObject* target, const QKeyEvent& event)
{
    if (!m_enabled || !isVisible())
        return false;
    // Only keys typed into this viewer's own window; a dialog over it is a window of its own.
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget || widget->window() != window())
        return false;
    // Shift and the keypad flag are not in this mask, so Shift+Left and arrows from the numeric
    // keypad still count.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Left:
        m_onPrevious();
        return true;
    case Qt::Key_Right:
        m_onNext();
        return true;
    case Qt::Key_Escape:
        m_onClose();
        return true;
    default:
        return false;
    }
}

} // namespace tessarin
