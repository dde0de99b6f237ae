/*
 * Paints the members and the add and remove actions as tiles of a wrapping icon view with its
 * scroll bars off and its height fixed to the rows it needs. setItems swaps the list inside the
 * model, and the delegate reads the same items straight from the model at each paint, handing
 * member tiles to GroupMemberRow and drawing the action tiles itself. Column count and cell size
 * come from the viewport width, so they are worked out again after new items and after each
 * resize. A click leaves as a row number, which indexes the current items.
 */
#include "Tessarin/Contacts/GroupMemberGrid.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Design/PlainText.h"
#include "Tessarin/Design/Typography.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <cmath>

namespace tessarin {

namespace {
constexpr int minimumCell = 44;
constexpr int columnSpacing = 12;
constexpr int rowSpacing = 8;

// Rounded up because grid sizes are whole pixels: a height of 86.4 becomes 87, so the role line at
// the bottom keeps its room.
int tileHeight()
{
    return int(std::ceil(GroupMemberRow::height()));
}
} // namespace

// Model behind the grid. Its row numbers are positions in `items`, which the delegate, the
// accessible texts and tileClicked all count on.
class GroupMemberGridRows : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    std::vector<GroupMemberGrid::Item> items;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(items.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const GroupMemberGrid::Item& item = items[size_t(index.row())];
        switch (role) {
        case Qt::AccessibleTextRole:
        case Qt::DisplayRole:
            // The action tiles carry no member, so their spoken names are fixed texts, fuller than
            // the short captions painted on them.
            if (item.tile == GroupMemberGrid::Tile::add)
                return QCoreApplication::translate("GroupInfoPanel", "添加成员");
            if (item.tile == GroupMemberGrid::Tile::remove)
                return QCoreApplication::translate("GroupInfoPanel", "移除成员");
            return item.row.accessibleName();
        case Qt::ToolTipRole:
            if (item.tile != GroupMemberGrid::Tile::member)
                return {};
            return plainToolTipData(item.row.badgeLabel().isEmpty()
                                        ? item.row.toolTip()
                                        : item.row.toolTip() + QLatin1Char('\n') + item.row.badgeLabel());
        default:
            return {};
        }
    }
    void replace(std::vector<GroupMemberGrid::Item> next)
    {
        // The swap stays between the two reset calls so that the view drops its old indexes; a
        // shorter list would otherwise leave rows pointing past the end.
        beginResetModel();
        items = std::move(next);
        endResetModel();
    }
};

namespace {

class TileDelegate : public QStyledItemDelegate {
public:
    TileDelegate(ConversationAvatarSource* avatars, QObject* parent) : QStyledItemDelegate(parent), m_avatars(avatars) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const auto* view = qobject_cast<const QListView*>(option.widget);
        return view ? view->gridSize() : QSize(minimumCell + columnSpacing, tileHeight() + rowSpacing);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast is unchecked, so the delegate works only with GroupMemberGridRows set directly
        // as the model, with no proxy between.
        const auto* rows = static_cast<const GroupMemberGridRows*>(index.model());
        const GroupMemberGrid::Item& item = rows->items[size_t(index.row())];
        // The tile without the half spacing on each side of its grid cell.
        const QRectF cell = QRectF(option.rect).adjusted(columnSpacing / 2.0, 0, -columnSpacing / 2.0, -rowSpacing);
        if (item.tile == GroupMemberGrid::Tile::member) {
            item.row.paint(*p, cell, m_avatars, option.widget, m_names);
            return;
        }
        paintAction(*p, cell, option.widget, item.tile == GroupMemberGrid::Tile::add);
    }

    static void paintAction(QPainter& p, const QRectF& cell, const QWidget* widget, bool add)
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = DesignTokens::secondaryLabel().in(widget);
        QColor tertiary = secondary;
        tertiary.setAlphaF(tertiary.alphaF() * 0.6f);
        // The same 44 square, 4 below the top, as a member's avatar, with the caption 5 beneath
        // it, so action and member tiles line up.
        const QRectF square(cell.center().x() - 22, cell.top() + 4, 44, 44);
        QPen dashed(tertiary, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dashed.setDashPattern({4, 3});
        dashed.setMiterLimit(10);
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        const QRectF icon(square.center().x() - 11.5, square.center().y() - 11.5, 23, 23);
        AppIconView::paint(p, icon, add ? AppIcon::plus : AppIcon::minus, AppIconVariant::outline, secondary);
        const QFont font = Typography::systemFont(11);
        p.setFont(font);
        p.setPen(secondary);
        p.drawText(QRectF(cell.left(), square.bottom() + 5, cell.width(), QFontMetricsF(font).height()), Qt::AlignCenter,
                   add ? QCoreApplication::translate("GroupInfoPanel", "添加")
                       : QCoreApplication::translate("GroupInfoPanel", "移除"));
        p.restore();
    }

private:
    ConversationAvatarSource* m_avatars;
    // The names elided and shaped once for the paints: a member named with a thousand emoji
    // was elided again at every paint of the grid, a tenth of a second a tile.
    mutable ShapedLineCache m_names;
};

} // namespace

// The model and the delegate are made children of the view and go with it, as neither setter takes
// ownership. The avatar source is only borrowed by the delegate.
GroupMemberGrid::GroupMemberGrid(ConversationAvatarSource* avatars, QWidget* parent)
    : QListView(parent), m_rows(new GroupMemberGridRows(this))
{
    setModel(m_rows);
    setItemDelegate(new TileDelegate(avatars, this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Each cell carries half the column spacing on either side; the outer halves lie past the
    // grid's edges, so the tiles of a full row span its whole width.
    setViewportMargins(-columnSpacing / 2, 0, -columnSpacing / 2, 0);
    setAccessibleName(QCoreApplication::translate("GroupInfoPanel", "群成员"));
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit tileClicked(index.row());
    });
    relayoutGrid();
}

void GroupMemberGrid::setItems(std::vector<Item> items)
{
    m_rows->replace(std::move(items));
    relayoutGrid();
}

const std::vector<GroupMemberGrid::Item>& GroupMemberGrid::items() const
{
    return m_rows->items;
}

QSize GroupMemberGrid::sizeHint() const
{
    const int count = int(m_rows->items.size());
    // Rounds up: 7 items in 5 columns give (7 + 4) / 5 = 2 rows, and no items give 0 rows and no
    // height.
    const int rows = (count + m_columns - 1) / std::max(1, m_columns);
    return {minimumCell, rows * (tileHeight() + rowSpacing)};
}

void GroupMemberGrid::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    relayoutGrid();
}

void GroupMemberGrid::relayoutGrid()
{
    // Whole cells of at least 44 + 12, as many as the view lays out in a row: it wraps a cell
    // that would reach the viewport's last pixel.
    const int extent = viewport()->width() - 1;
    // For a grid 320 wide the viewport is 332 and the extent 331: 331 / 56 gives 5 columns, and
    // 331 / 5 gives cells 66 wide, whose tiles are 54. An extent below 56 still gets one column,
    // of 56.
    const int columns = std::max(1, extent / (minimumCell + columnSpacing));
    const QSize grid(std::max(minimumCell + columnSpacing, extent / columns), tileHeight() + rowSpacing);
    // Compared before the new values are stored, since afterwards both would look equal. The
    // column count must then be stored before the height is set, because sizeHint counts rows with
    // it.
    const bool changed = columns != m_columns || grid != gridSize();
    m_columns = columns;
    if (grid != gridSize())
        setGridSize(grid);
    setFixedHeight(sizeHint().height());
    if (changed)
        doItemsLayout();
}

} // namespace tessarin
