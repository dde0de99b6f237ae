/*
 * Fades a control through an opacity effect while it is disabled. A follower object, owned by the
 * control, filters its events and reapplies the dimming at each change of the enabled state.
 */
#include "Tessarin/Design/DimmedWhileDisabled.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QObject>
#include <QWidget>

namespace tessarin {

namespace {

constexpr qreal disabledOpacity = 0.4;

void applyDimming(QWidget* control)
{
    if (control->isEnabled()) {
        control->setGraphicsEffect(nullptr);
    } else if (!control->graphicsEffect()) {
        auto* dimmed = new QGraphicsOpacityEffect(control);
        dimmed->setOpacity(disabledOpacity);
        control->setGraphicsEffect(dimmed);
    }
}

class DimmingFollower final : public QObject {
public:
    explicit DimmingFollower(QWidget* control) : QObject(control) { control->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange)
            applyDimming(static_cast<QWidget*>(watched));
        // The event is only observed, so the control still handles it.
        return false;
    }
};

} // namespace

void dimWhileDisabled(QWidget* control)
{
    new DimmingFollower(control);
    // Covers a control already disabled, for which no change event would come.
    applyDimming(control);
}

} // namespace tessarin
