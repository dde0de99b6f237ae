/*
 * Row states are made on demand and live until pruned, so a rebuilt row gets the same object back.
 */
#include "Tessarin/Chat/Conversation/MessageRowStateStore.h"

#include <QSet>

namespace tessarin {

MessageRowState* MessageRowStateStore::state(const MessageID& id)
{
    auto it = m_states.find(id);
    if (it == m_states.end())
        it = m_states.insert(id, new MessageRowState(this));
    return *it;
}

void MessageRowStateStore::prune(const QSet<MessageID>& keeping)
{
    for (auto it = m_states.begin(); it != m_states.end();) {
        if (keeping.contains(it.key())) {
            ++it;
        } else {
            (*it)->deleteLater();
            // Erasing returns the next entry, so this branch must not advance again.
            it = m_states.erase(it);
        }
    }
}

} // namespace tessarin
