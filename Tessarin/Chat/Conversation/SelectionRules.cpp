/*
 * Narrows the ticked ids to the messages that can be acted on, then turns such a list into text
 * for copying.
 */
#include "Tessarin/Chat/Conversation/SelectionRules.h"

#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include <QStringList>

namespace tessarin::SelectionRules {

std::vector<MessageRecord> selectedMessages(const std::deque<MessageRecord>& window, const QSet<MessageID>& selected)
{
    std::vector<MessageRecord> result;
    // Walking the window, not the set, gives the window's order and drops ids that are no longer
    // loaded.
    for (const MessageRecord& message : window) {
        if (selected.contains(message.msgID) && !message.recalled && !isGroupNotice(message))
            result.push_back(message);
    }
    return result;
}

std::optional<QString> copyText(const std::vector<MessageRecord>& messages)
{
    QStringList texts;
    for (const MessageRecord& message : messages) {
        // Bodies "a", "" and "b" give two lines, with no blank one between.
        if (message.body && !message.body->isEmpty())
            texts.append(*message.body);
    }
    if (texts.isEmpty())
        return std::nullopt;
    return texts.join(QLatin1Char('\n'));
}

} // namespace tessarin::SelectionRules
