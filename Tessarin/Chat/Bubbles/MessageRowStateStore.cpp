/*
 * Hands out one shared state object per message id, made on first request, and lets go of entries
 * in bulk or in sweeps. Removal releases only the map's reference: a row still holding the state
 * keeps it, but a later request for that id makes a separate object.
 */
#include "Tessarin/Chat/Bubbles/MessageRowStateStore.h"

#include <QSet>

#include <algorithm>

namespace tessarin {

std::shared_ptr<MessageRowState> MessageRowStateStore::state(const MessageID& messageID)
{
    if (const auto found = m_states.constFind(messageID); found != m_states.cend())
        return found.value();
    // With 200 states left after a sweep the next comes at 400; with 50 left, at the minimum of
    // 256.
    if (m_states.size() >= m_sweepAt) {
        dropUnused();
        // Twice what is left, so the sweeps cost a constant per state made.
        m_sweepAt = std::max<qsizetype>(256, 2 * m_states.size());
    }
    return m_states.insert(messageID, std::make_shared<MessageRowState>()).value();
}

void MessageRowStateStore::dropUnused()
{
    for (auto it = m_states.begin(); it != m_states.end();) {
        // A use count of 1 means the map is the sole owner. A state with something set stays even
        // then, or the user's choice would be lost on scrolling back.
        if (it.value().use_count() == 1 && it.value()->holdsNothing())
            it = m_states.erase(it);
        else
            ++it;
    }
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
