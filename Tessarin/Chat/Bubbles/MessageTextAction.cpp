/*
 * Fills a context menu from a list of actions, asking each one at that moment whether it is still
 * offered.
 */
#include "Tessarin/Chat/Bubbles/MessageTextAction.h"

#include <QCoreApplication>
#include <QMenu>

namespace tessarin {

void addMessageActions(QMenu* menu, const QList<MessageTextAction>& actions)
{
    for (const MessageTextAction& action : actions) {
        if (action.offered && !action.offered())
            continue;
        const QByteArray key = action.title.toUtf8();
        // The callback is copied, so the menu does not need the list to stay alive. A title
        // without a translation appears as written.
        menu->addAction(QCoreApplication::translate("MessageActions", key.constData()), menu, [perform = action.perform] {
            if (perform)
                perform();
        });
    }
}

} // namespace tessarin
