#pragma once

#include <QList>
#include <QString>

#include <functional>

class QMenu;

namespace tessarin {

// One extra context-menu item of message content: its Chinese title (also the translation key)
// and what choosing it does.
struct MessageTextAction {
    QString title;
    std::function<void()> perform;
    // Asked whenever a menu is built from a list made earlier: false leaves the item out (one that
    // has stopped being possible meanwhile, as a recall once its two minutes are over).
    std::function<bool()> offered = {};
};

// Appends one item per action still offered, its title looked up in the interface language.
void addMessageActions(QMenu* menu, const QList<MessageTextAction>& actions);

} // namespace tessarin
