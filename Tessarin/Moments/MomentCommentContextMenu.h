#pragma once

#include <QPoint>

#include <functional>

class QMenu;
class QWidget;

namespace tessarin {

// The secondary-click menu of one comment row: "复制", and "删除" only for the user's own
// comment. The actions belong to the row; the menu only calls what it is given.
struct MomentCommentContextMenu {
    bool canDelete = false;
    // False while a comment deletion of the post runs: no menu at all.
    bool enabled = true;
    std::function<void()> onCopy;
    std::function<void()> onDelete;

    // The menu, or none while disabled.
    QMenu* makeMenu(QWidget* parent) const;
    // Shows the menu at a screen point; `highlight` marks the row while the menu is open.
    void popup(QPoint globalPos, QWidget* parent, const std::function<void(bool)>& highlight) const;
};

} // namespace tessarin
