#include "Tessarin/Chat/Bubbles/MessageRowStateStore.h"

#include <QSet>

namespace tessarin {

std::shared_ptr<MessageRowState> MessageRowStateStore::state(const MessageID& messageID)
{
    auto found = m_states.find(messageID);
    if (found == m_states.end())
        found = m_states.insert(messageID, std::make_shared<MessageRowState>());
    return found.value();
}

void MessageRowStateStore::prune(const QList<MessageID>& keeping)
{
    prune(QSet<MessageID>(keeping.begin(), keeping.end()));
}

void MessageRowStateStore::forget(const QList<MessageID>& ids)
{
    for (const MessageID& id : ids)
        m_states.remove(id);
}

void MessageRowStateStore::prune(const QSet<MessageID>& kept)
{
    for (auto it = m_states.begin(); it != m_states.end();) {
        if (kept.contains(it.key()))
            ++it;
        else
            it = m_states.erase(it);
    }
}

} // namespace tessarin
