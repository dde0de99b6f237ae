/*
 * Presents a painted activity list to assistive technology as a list whose children are buttons.
 * The list interface makes a child on request through the list's accessibleRow, and the child
 * keeps an index, not a row, looking the row up again for each question it answers. A child whose
 * index no longer has a row thus turns invalid instead of reading past the end.
 */
#include "Tessarin/Moments/MomentActivityRowAccessible.h"

#include "Tessarin/Design/PaintedButtonAccessible.h"
#include "Tessarin/Moments/MomentActivityList.h"

#include <QAccessibleWidget>
#include <QPointer>

namespace tessarin {
namespace {

class MomentActivityRowAccessible final : public PaintedButtonAccessible {
public:
    MomentActivityRowAccessible(MomentActivityList* list, int index) : PaintedButtonAccessible(list), m_list(list), m_index(index) {}

    bool isValid() const override { return row() != nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        const auto* found = row();
        return found && kind == QAccessible::Name ? MomentActivityList::accessibleName(*found) : QString();
    }
    QRect rect() const override
    {
        // Row rectangles are in the list's coordinates, while accessibility asks for screen ones,
        // so the corner is mapped and the size kept.
        const auto* found = row();
        return found ? QRect(m_list->mapToGlobal(found->rect.topLeft()), found->rect.size()) : QRect();
    }

protected:
    void press() override
    {
        if (const auto* found = row())
            emit m_list->selected(found->record.postID);
    }

private:
    const MomentActivityList::Row* row() const
    {
        // With 3 rows, indices 0 to 2 resolve and 3 gives null, as does a destroyed list; callers
        // must test the result.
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
        // Compares pointers, so it depends on accessibleRow handing back the same interface for an
        // index each time.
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
