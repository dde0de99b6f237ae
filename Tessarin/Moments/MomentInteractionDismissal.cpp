/*
 * Filters the application's events while an interaction is open and decides which of them close
 * it. Most closing events still reach their target; an outside left press is held until the next
 * step shows whether it was a click, which is swallowed, or a drag, which is replayed. Handlers
 * set by the owner do the actual closing, and the owner switches the watching on and off.
 */
#include "Tessarin/Moments/MomentInteractionDismissal.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWidget>

namespace tessarin {
namespace {

bool isTextInput(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

} // namespace

MomentInteractionDismissal::MomentInteractionDismissal(QWidget* view, QObject* parent) : QObject(parent), m_view(view)
{
}

MomentInteractionDismissal::~MomentInteractionDismissal()
{
    setActive(false);
}

// Installs or removes the filter only on a real change, so it is never installed twice. A press
// held from before is forgotten either way.
void MomentInteractionDismissal::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    m_heldPress.reset();
    m_heldTarget.clear();
    if (active)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// Only the right edge grows: an area from x 10 with width 100 accepts x up to 109, and up to 139
// with an allowance of 30. Without a view or an area every point counts as outside.
bool MomentInteractionDismissal::inside(QPoint globalPoint, int allowance) const
{
    if (!m_view || !m_area)
        return false;
    return m_area().adjusted(0, 0, allowance, 0).contains(m_view->mapFromGlobal(globalPoint));
}

void MomentInteractionDismissal::dismissOutside()
{
    m_heldPress.reset();
    m_heldTarget.clear();
    if (m_view && m_view->window() && m_view->window()->focusWidget())
        m_view->window()->focusWidget()->clearFocus();
    if (m_onOutside)
        m_onOutside();
}

bool MomentInteractionDismissal::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_view)
        return false;
    // Handled before the cast below, since this event goes to the application object, which is not
    // a widget.
    if (event->type() == QEvent::ApplicationStateChange) {
        if (QGuiApplication::applicationState() != Qt::ApplicationActive && m_view->isVisible())
            dismissOutside();
        return false;
    }
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target)
        return false;
    if ((event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Resize) && target == m_view->window()) {
        if (m_view->isVisible())
            dismissOutside();
        return false;
    }
    return handle(target, event);
}

bool MomentInteractionDismissal::handle(QWidget* target, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        break;
    default:
        return false;
    }
    // Events of other windows, or while the interaction is hidden, never dismiss.
    if (!m_view->isVisible() || target->window() != m_view->window())
        return false;

    if (m_heldPress) {
        // The press never reached its widget, so the release is swallowed too and the widget sees
        // neither half of the click.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            dismissOutside();
            return true;
        }
        if (event->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
            // A drag: close, then let the press and the drag reach the window as usual.
            std::unique_ptr<QMouseEvent> press = std::move(m_heldPress);
            // Press and target are moved to locals because dismissOutside clears both members, and
            // its handler may even destroy this object.
            QPointer<QWidget> pressTarget = m_heldTarget;
            QPointer<MomentInteractionDismissal> self(this);
            dismissOutside();
            // The filter must be off before the press is sent again, or it would catch and hold
            // that press once more.
            if (self && self->m_active)
                self->setActive(false);
            if (pressTarget)
                QCoreApplication::sendEvent(pressTarget, press.get());
            return false;
        }
    }

    switch (event->type()) {
    case QEvent::Wheel: {
        const QPoint global = static_cast<QWheelEvent*>(event)->globalPosition().toPoint();
        // Returning false lets the scroll itself go ahead, whether or not it closed the
        // interaction.
        if (m_configuration.allowsActionSwitch || !inside(global, 0))
            dismissOutside();
        return false;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QWidget* focus = m_view->window()->focusWidget();
        // In a text field these keys move the cursor, so there they do not close anything.
        if (isNavigationKey(key) && !isTextInput(focus)) {
            dismissOutside();
            return false;
        }
        if (key == Qt::Key_Escape) {
            if (focus)
                focus->clearFocus();
            if (m_onEscape)
                m_onEscape();
            // Consumed, so that a dialog around the view does not close on the same key press.
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || (mouse->modifiers() & Qt::ControlModifier))
            return false;
        const QPoint global = mouse->globalPosition().toPoint();
        if (m_configuration.allowsActionSwitch && m_isTrigger && m_isTrigger(m_view->mapFromGlobal(global)))
            return false;
        if (inside(global, m_configuration.trailingAllowance))
            return false;
        // Qt's event ends with its delivery, so a copy is kept for a possible replay.
        m_heldPress.reset(static_cast<QMouseEvent*>(mouse->clone()));
        m_heldTarget = target;
        return true;
    }
    default:
        return false;
    }
}

} // namespace tessarin
