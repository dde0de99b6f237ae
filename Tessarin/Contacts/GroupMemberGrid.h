#pragma once

#include "Tessarin/Contacts/GroupMemberRow.h"

#include <QListView>

#include <vector>

namespace tessarin {

class ConversationAvatarSource;
class GroupMemberGridRows;

// The member grid of the group panel: one painted tile per member, then the add and remove
// tiles when they are offered. Cells at least 44 points wide and 12 apart fill the width; the
// grid is as tall as its rows (its host scrolls).
class GroupMemberGrid : public QListView {
    Q_OBJECT
public:
    enum class Tile { member, add, remove };
    struct Item {
        Tile tile = Tile::member;
        GroupMemberRow row; // for members
    };

    explicit GroupMemberGrid(ConversationAvatarSource* avatars, QWidget* parent = nullptr);

    void setItems(std::vector<Item> items);
    const std::vector<Item>& items() const;
    int columns() const { return m_columns; }
    QSize sizeHint() const override;

signals:
    void tileClicked(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayoutGrid();

    GroupMemberGridRows* m_rows;
    int m_columns = 1;
};

} // namespace tessarin
