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
};

// Appends one item per action, its title looked up in the interface language.
void addMessageActions(QMenu* menu, const QList<MessageTextAction>& actions);

} // namespace tessarin
