#pragma once

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

namespace tessarin {

// A transparent layer over a crop stage that turns drags, pinches, wheel turns and a few keys
// into pan deltas (points, x right, y down) and zoom factors. It keeps no picture state: the
// host applies and clamps. Disabled, it swallows pointer input and keys. Main thread.
class ProfileCropInteraction : public QWidget {
    Q_OBJECT
public:
    static constexpr double keyStep = 10;
    static constexpr double keyZoom = 1.1;

    explicit ProfileCropInteraction(QWidget* parent = nullptr);

    // The host sets these again on every update, so they act on its latest state.
    void setInteractionEnabled(bool enabled);
    bool interactionEnabled() const { return m_enabled; }
    std::function<void(QSizeF)> onPan;
    std::function<void(double)> onZoom;

    // A pinch's magnification as a zoom factor: 1 + m, at least 0.01.
    static double pinchFactor(double magnification);
    // A wheel turn as a zoom factor: e^−(delta × k), k 0.01 for precise (touchpad) deltas in
    // pixels and 0.08 for wheel notches.
    static double wheelFactor(double deltaY, bool precise);

    std::optional<QPointF> previousPoint() const { return m_previousPoint; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pan(QSizeF delta);
    void zoom(double factor);

    bool m_enabled = true;
    std::optional<QPointF> m_previousPoint;
};

} // namespace tessarin
