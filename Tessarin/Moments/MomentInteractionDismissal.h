#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QMouseEvent;
class QWidget;

namespace tessarin {

// Closes an open moments interaction (the like and comment menu, a comment input) when the user
// clicks elsewhere in the window, presses Escape, scrolls or pages away, or the window loses the
// focus or changes size. It watches the application's events while active; a click outside is
// held back and swallowed whole, so the control under it does not act on the closing click.
class MomentInteractionDismissal : public QObject {
    Q_OBJECT
public:
    struct Configuration {
        // Extra width on the trailing side that still counts as inside (the more button).
        int trailingAllowance = 0;
        // Clicks on an action trigger pass without closing; every scroll closes.
        bool allowsActionSwitch = false;
    };

    explicit MomentInteractionDismissal(QWidget* view, QObject* parent = nullptr);
    ~MomentInteractionDismissal() override;

    void setConfiguration(Configuration configuration) { m_configuration = configuration; }
    // The interaction's bounds in the view's coordinates.
    void setArea(std::function<QRect()> area) { m_area = std::move(area); }
    // Whether a point of the view lies on an action trigger.
    void setTriggerTest(std::function<bool(QPoint)> test) { m_isTrigger = std::move(test); }
    void setOnOutside(std::function<void()> handler) { m_onOutside = std::move(handler); }
    void setOnEscape(std::function<void()> handler) { m_onEscape = std::move(handler); }

    // Watches while active; deactivating drops a held click.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool holdsClick() const { return bool(m_heldPress); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handle(QWidget* target, QEvent* event);
    bool inside(QPoint globalPoint, int allowance) const;
    void dismissOutside();

    QPointer<QWidget> m_view;
    Configuration m_configuration;
    std::function<QRect()> m_area;
    std::function<bool(QPoint)> m_isTrigger;
    std::function<void()> m_onOutside;
    std::function<void()> m_onEscape;
    bool m_active = false;
    std::unique_ptr<QMouseEvent> m_heldPress;
    QPointer<QWidget> m_heldTarget;
};

} // namespace tessarin
