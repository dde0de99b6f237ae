/*
 * Presents the chosen list to assistive technology as a list whose children are its remove
 * buttons, one for each row. The factory makes the list's interface, which gets its children
 * through MomentAudienceChosenList::accessibleRow(), where they are cached. A button knows its
 * friend only by row number, so it holds good only until the rows change.
 */
#include "Tessarin/Moments/Composer/MomentAudienceChosenAccessible.h"

#include "Tessarin/Design/PaintedButtonAccessible.h"
#include "Tessarin/Moments/Composer/MomentAudienceChosenList.h"
#include "Tessarin/Moments/Composer/MomentAudienceFriendRows.h"

#include <QAccessibleWidget>
#include <QPointer>

namespace tessarin {
namespace {

class ChosenRemoveAccessible final : public PaintedButtonAccessible {
public:
    ChosenRemoveAccessible(MomentAudienceChosenList* list, int row) : PaintedButtonAccessible(list), m_list(list), m_row(row) {}

    // False once the list is gone or the row number lies past the end; name and rectangle are then
    // empty.
    bool isValid() const override { return listed(); }
    QString text(QAccessible::Text kind) const override
    {
        if (!listed() || kind != QAccessible::Name)
            return {};
        return MomentAudienceChosenList::removeLabel(m_list->rows()->row(m_row).name);
    }
    QRect rect() const override
    {
        if (!listed())
            return {};
        const QRect button = m_list->removeButtonRect(m_row);
        // Accessibility works in screen coordinates, while removeButtonRect() answers in the
        // viewport's.
        return QRect(m_list->viewport()->mapToGlobal(button.topLeft()), button.size());
    }

protected:
    void press() override
    {
        if (listed())
            emit m_list->removeRequested(m_list->rows()->row(m_row).user);
    }

public:
    MomentAudienceChosenList* list() const { return m_list; }
    int row() const { return m_row; }

private:
    bool listed() const { return m_list && m_row >= 0 && m_row < m_list->rows()->rowCount(); }

    // Becomes null when the list is destroyed, which listed() checks before the list is used.
    QPointer<MomentAudienceChosenList> m_list;
    int m_row;
};

class ChosenListAccessible final : public QAccessibleWidget {
public:
    explicit ChosenListAccessible(MomentAudienceChosenList* list) : QAccessibleWidget(list, QAccessible::List) {}

    int childCount() const override { return list()->rows()->rowCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return list()->accessibleRow(index, [&] { return new ChosenRemoveAccessible(list(), index); });
    }
    int indexOfChild(const QAccessibleInterface* wanted) const override
    {
        const auto* button = dynamic_cast<const ChosenRemoveAccessible*>(wanted);
        // An interface of another type, from another list or for a row no longer there is no
        // child.
        return button && button->list() == list() && button->isValid() ? button->row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Any point on a row gives that row's button, also beside the button itself.
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    MomentAudienceChosenList* list() const { return static_cast<MomentAudienceChosenList*>(widget()); }
};

} // namespace

QAccessibleInterface* momentAudienceChosenAccessible(const QString&, QObject* object)
{
    if (auto* list = qobject_cast<MomentAudienceChosenList*>(object))
        return new ChosenListAccessible(list);
    // Null lets Qt go on to its other factories for this object.
    return nullptr;
}

} // namespace tessarin
