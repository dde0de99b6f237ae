/*
 * Lays out, paints and takes the mouse for titled sections of emoji cells. relayout is the one
 * step that turns the picker's state and the recent list into cells, titles and an optional empty
 * area; painting, hit tests and lookups work from that result until the next relayout. Hover lives
 * in the picker as an id, which the mouse handlers set and painting compares. Accessibility
 * interfaces are made per id on request and dropped before the cells are replaced.
 */
#include "Tessarin/Design/Emoji/EmojiPickerGrid.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Design/Emoji/EmojiPicker.h"
#include "Tessarin/Design/Emoji/EmojiPickerGridAccessible.h"
#include "Tessarin/Design/Typography.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tessarin {

namespace {

constexpr int columns = 10;
constexpr double columnSpacing = 4;
constexpr double cellHeight = 40;
constexpr double rowSpacing = 4;
constexpr double sidePadding = 18;

QFont titleFont()
{
    return Typography::systemFont(12, QFont::Medium);
}

} // namespace

EmojiPickerGrid::EmojiPickerGrid(EmojiPicker* picker, EmojiListStore& lists)
    : QWidget(picker)
    , m_picker(picker)
    , m_lists(lists)
{
    setMouseTracking(true);
}

EmojiPickerGrid::~EmojiPickerGrid()
{
    forgetAccessibleCells();
}

const EmojiPickerGrid::Cell* EmojiPickerGrid::cell(const QString& id) const
{
    for (const Cell& cell : m_cells)
        if (cell.id == id)
            return &cell;
    return nullptr;
}

const EmojiPickerGrid::Cell* EmojiPickerGrid::cellAt(const QPointF& point) const
{
    for (const Cell& cell : m_cells)
        if (cell.frame.contains(point))
            return &cell;
    return nullptr;
}

// Registering hands the interface to QAccessible's cache, so the table keeps just its id there.
// Asking again for the same cell gives the same pointer, which the list's indexOfChild relies on.
QAccessibleInterface* EmojiPickerGrid::accessibleCell(const QString& id)
{
    if (!cell(id))
        return nullptr;
    if (const auto known = m_accessibleCells.constFind(id); known != m_accessibleCells.constEnd())
        return QAccessible::accessibleInterface(*known);
    QAccessibleInterface* made = newEmojiPickerCellAccessible(this, id);
    m_accessibleCells.insert(id, QAccessible::registerAccessibleInterface(made));
    return made;
}

void EmojiPickerGrid::forgetAccessibleCells()
{
    for (QAccessible::Id id : std::as_const(m_accessibleCells))
        QAccessible::deleteAccessibleInterface(id);
    m_accessibleCells.clear();
}

void EmojiPickerGrid::relayout(int width)
{
    forgetAccessibleCells();
    m_cells.clear();
    m_titles.clear();
    m_empty.reset();
    const double titleHeight = QFontMetricsF(titleFont()).height();
    // Ten columns share what the side padding and nine gaps leave: at width 400, (400 - 36 - 36) /
    // 10 = 32.8, so columns start 36.8 apart.
    const double columnWidth = (width - 2 * sidePadding - (columns - 1) * columnSpacing) / columns;
    double y = 22;
    auto grid = [&](const QString& key, const QList<EmojiPickerItem>& items) {
        for (int i = 0; i < items.size(); ++i) {
            const double x = sidePadding + (i % columns) * (columnWidth + columnSpacing);
            const double top = y + (i / columns) * (cellHeight + rowSpacing);
            QStaticText glyph(items[i].symbol);
            glyph.setTextFormat(Qt::PlainText);
            // The section key keeps ids apart when one emoji is both recent and in the main
            // section.
            m_cells.append({key + QLatin1Char(':') + items[i].symbol, items[i], QRectF(x, top, columnWidth, cellHeight),
                            std::move(glyph)});
        }
        // Rounds up to whole rows: 23 items give (23 + 9) / 10 = 3 rows, which take 3 * 40 + 2 * 4
        // = 128, then the 14 below the section. No items give no rows, and max keeps the gap count
        // from going negative.
        const int rows = int((items.size() + columns - 1) / columns);
        y += rows * cellHeight + std::max(0, rows - 1) * rowSpacing + 14;
    };
    auto title = [&](const QString& text) {
        m_titles.append({text, QRectF(sidePadding + 3, y, width - 2 * sidePadding - 6, titleHeight)});
        y += titleHeight + 14;
    };
    if (m_picker->showsRecentSection()) {
        title(EmojiPicker::tr("最近使用"));
        grid(QStringLiteral("recent"), m_lists.recent());
    }
    title(m_picker->mainSectionTitle());
    const QList<EmojiPickerItem> items = m_picker->filteredItems();
    if (items.isEmpty()) {
        const double height = 70 + 28 + 10 + QFontMetricsF(Typography::systemFont(12)).height() + 70;
        m_empty = QRectF(sidePadding, y, width - 2 * sidePadding, height);
        y += height + 14;
    } else {
        grid(QStringLiteral("main"), items);
    }
    // y already includes the 14 below the last section, which stays as the bottom margin. ceil
    // keeps a fractional height from being cut off.
    setFixedSize(width, int(std::ceil(y - 14 + 14)));
    update();
}

void EmojiPickerGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(titleFont());
    painter.setPen(DesignTokens::secondaryLabel().in(this));
    for (const auto& [text, frame] : m_titles)
        painter.drawText(frame, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.setFont(Typography::systemFont(25));
    painter.setPen(DesignTokens::primaryLabel().in(this));
    QColor hoverFill = DesignTokens::primaryLabel().in(this);
    hoverFill.setAlphaF(0.07f);
    for (Cell& cell : m_cells) {
        if (!cell.frame.intersects(event->rect()))
            continue;
        if (m_picker->hoveredID() == cell.id) {
            QPainterPath shape;
            shape.addRoundedRect(cell.frame, 6, 6);
            painter.fillPath(shape, hoverFill);
        }
        // A sequence the font cannot join must not spill into the next cell.
        painter.save();
        painter.setClipRect(cell.frame);
        if (!cell.shaped) {
            // Has to come before size(), which would otherwise measure the glyph with the default
            // font instead of the painter's.
            cell.glyph.prepare(QTransform(), painter.font());
            cell.shaped = true;
        }
        const QSizeF size = cell.glyph.size();
        painter.drawStaticText(cell.frame.center() - QPointF(size.width() / 2, size.height() / 2), cell.glyph);
        // Drops the clip before the next cell, whose hover fill is painted ahead of its own clip
        // and would otherwise be cut away.
        painter.restore();
    }
    if (m_empty) {
        // The heart stands for an empty favourites list; with a query of more than blanks, the
        // search icon is shown there too.
        const bool favourites = m_picker->category() == EmojiPicker::Category::favorites && m_picker->query().trimmed().isEmpty();
        const QColor colour = DesignTokens::secondaryLabel().in(this);
        const QRectF glyph(m_empty->center().x() - 14, m_empty->top() + 70, 28, 28);
        AppIconView::paint(painter, glyph, favourites ? AppIcon::heart : AppIcon::search, AppIconVariant::outline, colour);
        painter.setFont(Typography::systemFont(12));
        painter.setPen(colour);
        painter.drawText(QRectF(m_empty->left(), glyph.bottom() + 10, m_empty->width(), 20), Qt::AlignHCenter | Qt::AlignTop,
                         *m_picker->emptyStateText());
    }
}

// The picker's hovered id may name something that is not a cell here; clearing it only when it is
// found in this grid leaves such a hover alone.
bool EmojiPickerGrid::showsHoveredCell() const
{
    const std::optional<QString> hovered = m_picker->hoveredID();
    return hovered && cell(*hovered);
}

void EmojiPickerGrid::mouseMoveEvent(QMouseEvent* event)
{
    const Cell* cell = cellAt(event->position());
    if (cell)
        m_picker->setHoveredID(cell->id);
    else if (showsHoveredCell())
        m_picker->setHoveredID(std::nullopt);
}

void EmojiPickerGrid::leaveEvent(QEvent*)
{
    if (showsHoveredCell())
        m_picker->setHoveredID(std::nullopt);
}

void EmojiPickerGrid::mousePressEvent(QMouseEvent* event)
{
    const Cell* cell = cellAt(event->position());
    if (!cell)
        return;
    // A copy, since the cell pointer dies if handling the click leads to a relayout, which clears
    // the cells.
    const EmojiPickerItem item = cell->item;
    if (event->button() == Qt::LeftButton) {
        m_picker->recordRecent(item);
    } else if (event->button() == Qt::RightButton) {
        QMenu* menu = m_picker->contextMenu(item, this);
        // popup returns at once, so the menu has to free itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPosition().toPoint());
    }
}

} // namespace tessarin
