/*
 * Turns pointer, pinch, wheel and key events on an overlay widget into calls to two callbacks, one
 * taking pan deltas and one taking zoom factors. Handlers that report check the enabled flag
 * first. The only drag state kept between events is the last point: a press stores it, a move
 * measures from it and replaces it, and a release clears it.
 */
#include "Tessarin/Design/ProfileCropInteraction.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tessarin {

ProfileCropInteraction::ProfileCropInteraction(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::ClickFocus);
}

// Changing the policy does not take away focus already held, so keyPressEvent checks the flag as
// well.
void ProfileCropInteraction::setInteractionEnabled(bool enabled)
{
    m_enabled = enabled;
    setFocusPolicy(enabled ? Qt::ClickFocus : Qt::NoFocus);
}

// A magnification of 0.25 gives 1.25; −1.5 gives 0.01, as the floor keeps the factor above zero.
double ProfileCropInteraction::pinchFactor(double magnification)
{
    return std::max(1 + magnification, 0.01);
}

// One notch of +1 gives about 0.92 and −1 about 1.08; opposite turns multiply to 1 and cancel out.
double ProfileCropInteraction::wheelFactor(double deltaY, bool precise)
{
    return std::exp(-(deltaY * (precise ? 0.01 : 0.08)));
}

void ProfileCropInteraction::pan(QSizeF delta)
{
    if (onPan)
        onPan(delta);
}

void ProfileCropInteraction::zoom(double factor)
{
    if (onZoom)
        onZoom(factor);
}

bool ProfileCropInteraction::event(QEvent* event)
{
    // Native gestures end here, even those that are not zooms or arrive while disabled.
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && m_enabled)
            zoom(pinchFactor(gesture->value()));
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ProfileCropInteraction::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_enabled)
        return;
    setFocus(Qt::MouseFocusReason);
    m_previousPoint = event->position();
}

void ProfileCropInteraction::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_enabled || !m_previousPoint)
        return;
    const QPointF point = event->position();
    // Measured from the last move, not from the press: x going 10, 14, 15 reports 4, then 1.
    pan(QSizeF(point.x() - m_previousPoint->x(), point.y() - m_previousPoint->y()));
    m_previousPoint = point;
}

void ProfileCropInteraction::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    m_previousPoint.reset();
}

void ProfileCropInteraction::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!m_enabled)
        return;
    // A touchpad reports pixels; a wheel reports eighths of a degree, 120 to a notch.
    const bool precise = !event->pixelDelta().isNull();
    const double delta = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    zoom(wheelFactor(delta, precise));
}

void ProfileCropInteraction::keyPressEvent(QKeyEvent* event)
{
    if (!m_enabled) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left: pan(QSizeF(-keyStep, 0)); return;
    case Qt::Key_Right: pan(QSizeF(keyStep, 0)); return;
    case Qt::Key_Down: pan(QSizeF(0, keyStep)); return;
    case Qt::Key_Up: pan(QSizeF(0, -keyStep)); return;
    default: break;
    }
    // Compares the typed character, so "=" zooms in without Shift on layouts where it shares the
    // plus key.
    const QString text = event->text();
    if (text == QStringLiteral("+") || text == QStringLiteral("=")) {
        zoom(keyZoom);
        return;
    }
    if (text == QStringLiteral("-")) {
        zoom(1 / keyZoom);
        return;
    }
    // Escape and the rest reach the window's buttons.
    QWidget::keyPressEvent(event);
}

} // namespace tessarin
