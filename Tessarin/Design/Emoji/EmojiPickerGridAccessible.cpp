/*
 * Presents the painted grid to assistive technology as a list with one button per cell. The list
 * asks the grid for each child, and the grid calls back here to make it on first request. A cell's
 * interface keeps only the id and looks the cell up again when asked, holding no pointer into the
 * cells that a layout clears.
 */
#include "Tessarin/Design/Emoji/EmojiPickerGridAccessible.h"

#include "Tessarin/Design/Emoji/EmojiPicker.h"
#include "Tessarin/Design/Emoji/EmojiPickerGrid.h"
#include "Tessarin/Design/PaintedButtonAccessible.h"

#include <QAccessibleWidget>

namespace tessarin {

namespace {

class EmojiCellAccessible final : public PaintedButtonAccessible {
public:
    EmojiCellAccessible(EmojiPickerGrid* grid, QString id) : PaintedButtonAccessible(grid), m_id(std::move(id)) {}

    bool isValid() const override { return cell() != nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        const auto* found = cell();
        if (!found)
            return QString();
        if (kind == QAccessible::Name)
            return EmojiCatalogue::displayName(found->item);
        if (kind == QAccessible::Description)
            return EmojiPicker::tr("插入%1，右键可收藏").arg(found->item.symbol);
        return QString();
    }
    QRect rect() const override
    {
        const auto* found = cell();
        if (!found)
            return QRect();
        // Rounded to whole pixels: a frame 32.8 wide and 40 high is reported as 33 by 40.
        return QRect(host()->mapToGlobal(found->frame.topLeft().toPoint()), found->frame.size().toSize());
    }

protected:
    void press() override
    {
        // Passes a copy, so the item stays readable even if recording it leads to a layout that
        // clears the cells.
        if (const auto* found = cell())
            grid()->picker()->recordRecent(EmojiPickerItem(found->item));
    }

private:
    EmojiPickerGrid* grid() const { return static_cast<EmojiPickerGrid*>(host()); }
    const EmojiPickerGrid::Cell* cell() const { return host() ? grid()->cell(m_id) : nullptr; }

    QString m_id;
};

class EmojiGridAccessible final : public QAccessibleWidget {
public:
    explicit EmojiGridAccessible(EmojiPickerGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {}

    int childCount() const override { return int(grid()->cells().size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= grid()->cells().size())
            return nullptr;
        return grid()->accessibleCell(grid()->cells().at(index).id);
    }
    // Compares pointers, which works because the grid returns the same interface for an id until
    // the next layout. Interfaces are also made for the cells passed on the way.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < grid()->cells().size(); ++i)
            if (grid()->accessibleCell(grid()->cells().at(i).id) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // A point in a gap between cells hits none and has no child.
        const auto* found = grid()->cellAt(grid()->mapFromGlobal(QPoint(x, y)));
        return found ? grid()->accessibleCell(found->id) : nullptr;
    }

private:
    EmojiPickerGrid* grid() const { return static_cast<EmojiPickerGrid*>(widget()); }
};

} // namespace

QAccessibleInterface* emojiPickerGridAccessible(const QString&, QObject* object)
{
    if (auto* grid = qobject_cast<EmojiPickerGrid*>(object))
        return new EmojiGridAccessible(grid);
    // Null for other objects lets Qt go on to its other accessibility factories.
    return nullptr;
}

QAccessibleInterface* newEmojiPickerCellAccessible(EmojiPickerGrid* grid, const QString& id)
{
    return new EmojiCellAccessible(grid, id);
}

} // namespace tessarin
