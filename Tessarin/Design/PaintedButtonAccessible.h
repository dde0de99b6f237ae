#pragma once

#include <QAccessible>
#include <QPointer>
#include <QWidget>

namespace tessarin {

// A button painted inside a widget, as assistive technology sees it: no object or children of
// its own, a name, a place on the screen and one press action. The host widget is its parent.
class PaintedButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit PaintedButtonAccessible(QWidget* host) : m_host(host) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_host ? m_host->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_host); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !m_host || !m_host->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override
    {
        if (m_host && name == pressAction())
            press();
    }

protected:
    // Called with the host still there.
    virtual void press() = 0;
    QWidget* host() const { return m_host; }

private:
    QPointer<QWidget> m_host;
};

} // namespace tessarin
