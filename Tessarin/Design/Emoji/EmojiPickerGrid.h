#pragma once

#include "Tessarin/Design/Emoji/EmojiCatalogue.h"

#include <QAccessible>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QWidget>

#include <optional>

namespace tessarin {

class EmojiListStore;
class EmojiPicker;

// The emoji panel's scrolled sections: titles, grids of cells and the empty state, painted.
// Hovering a cell, clicking it and its menu go to the panel; the cells are its accessibility
// children.
class EmojiPickerGrid : public QWidget {
    Q_OBJECT
public:
    struct Cell {
        QString id; // "recent:🙂", "main:🙂"
        EmojiPickerItem item;
        QRectF frame;
        // Shaped at its first paint and kept: drawn as plain text, each hover's repaint shaped
        // every cell again, and Qt loads a colour emoji's bitmap at every shaping.
        QStaticText glyph;
        bool shaped = false;
    };

    // `lists` must outlive the grid.
    EmojiPickerGrid(EmojiPicker* picker, EmojiListStore& lists);
    ~EmojiPickerGrid() override;

    EmojiPicker* picker() const { return m_picker; }
    const QList<Cell>& cells() const { return m_cells; }
    const Cell* cell(const QString& id) const;
    const Cell* cellAt(const QPointF& point) const;
    // The accessibility interface of one cell, made on first request and kept until the next layout.
    QAccessibleInterface* accessibleCell(const QString& id);

    // Lays the sections out again for the panel's state at `width`.
    void relayout(int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void forgetAccessibleCells();
    bool showsHoveredCell() const;

    EmojiPicker* m_picker;
    EmojiListStore& m_lists;
    QList<Cell> m_cells;
    QList<std::pair<QString, QRectF>> m_titles;
    std::optional<QRectF> m_empty;
    QHash<QString, QAccessible::Id> m_accessibleCells;
};

} // namespace tessarin
