#include "Tessarin/Moments/MomentCommentContextMenu.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

namespace tessarin {

QMenu* MomentCommentContextMenu::makeMenu(QWidget* parent) const
{
    if (!enabled)
        return nullptr;
    auto* menu = new QMenu(parent);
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

void MomentCommentContextMenu::exec(QPoint globalPos, QWidget* parent, const std::function<void(bool)>& highlight) const
{
    QPointer<QMenu> menu = makeMenu(parent);
    if (!menu)
        return;
    if (highlight)
        highlight(true);
    menu->exec(globalPos);
    if (highlight)
        highlight(false);
    if (menu)
        menu->deleteLater();
}

} // namespace tessarin
