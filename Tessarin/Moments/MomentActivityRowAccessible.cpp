#include "Tessarin/Moments/MomentActivityRowAccessible.h"

#include "Tessarin/Moments/MomentActivityList.h"

#include <QAccessibleWidget>
#include <QPointer>

namespace tessarin {
namespace {

class MomentActivityRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MomentActivityRowAccessible(MomentActivityList* list, int index) : m_list(list), m_index(index) {}

    bool isValid() const override { return row() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        const auto* found = row();
        return found && kind == QAccessible::Name ? MomentActivityList::accessibleName(*found) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const auto* found = row();
        return found ? QRect(m_list->mapToGlobal(found->rect.topLeft()), found->rect.size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !m_list || !m_list->isVisible();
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
        if (const auto* found = row(); found && name == pressAction())
            emit m_list->selected(found->record.postID);
    }

private:
    const MomentActivityList::Row* row() const
    {
        if (!m_list || m_index < 0 || size_t(m_index) >= m_list->rows().size())
            return nullptr;
        return &m_list->rows()[size_t(m_index)];
    }

    QPointer<MomentActivityList> m_list;
    int m_index;
};

class MomentActivityListAccessible final : public QAccessibleWidget {
public:
    explicit MomentActivityListAccessible(MomentActivityList* list) : QAccessibleWidget(list, QAccessible::List) {}

    int childCount() const override { return int(list()->rows().size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return list()->accessibleRow(index, [&] { return new MomentActivityRowAccessible(list(), index); });
    }
    int indexOfChild(const QAccessibleInterface* wanted) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (child(i) == wanted)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        return child(list()->rowAt(list()->mapFromGlobal(QPoint(x, y))));
    }

private:
    MomentActivityList* list() const { return static_cast<MomentActivityList*>(widget()); }
};

} // namespace

QAccessibleInterface* momentActivityListAccessible(const QString&, QObject* object)
{
    if (auto* list = qobject_cast<MomentActivityList*>(object))
        return new MomentActivityListAccessible(list);
    return nullptr;
}

} // namespace tessarin
