/*
 * Builds the menu for one comment row from the struct's flags and handlers, and popup() shows it
 * without blocking while switching the row's highlight on and off.
 */
#include "Tessarin/Moments/MomentCommentContextMenu.h"

#include <QCoreApplication>
#include <QMenu>

namespace tessarin {

QMenu* MomentCommentContextMenu::makeMenu(QWidget* parent) const
{
    if (!enabled)
        return nullptr;
    auto* menu = new QMenu(parent);
    // The handler is copied into the connection, so the action still works after this struct is
    // gone; an empty handler is skipped.
    QObject::connect(menu->addAction(QCoreApplication::translate("tessarin::MomentCell", "复制")), &QAction::triggered,
                     menu, [copy = onCopy] {
                         if (copy)
                             copy();
                     });
    if (canDelete) {
        menu->addSeparator();
        QObject::connect(menu->addAction(QCoreApplication::translate("tessarin::MomentCell", "删除")),
                         &QAction::triggered, menu, [remove = onDelete] {
                             if (remove)
                                 remove();
                         });
    }
    return menu;
}

void MomentCommentContextMenu::popup(QPoint globalPos, QWidget* parent, const std::function<void(bool)>& highlight) const
{
    // Popped up, not run: the cell that asked may be rebuilt while the menu is open.
    QMenu* menu = makeMenu(parent);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (highlight) {
        highlight(true);
        // The highlight function is copied too, since popup() returns while the menu is still open
        // and the caller's reference may have ended.
        QObject::connect(menu, &QMenu::aboutToHide, menu, [highlight] { highlight(false); });
    }
    menu->popup(globalPos);
}

} // namespace tessarin
