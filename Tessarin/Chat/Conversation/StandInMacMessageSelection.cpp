/*
 * Holds the selection mode and the ticked ids, and funnels every change through two setters that
 * signal only a real difference. Toggling and range selection build a new set and hand it over, so
 * each emits at most one signal.
 */
#include "Tessarin/Chat/Conversation/StandInMacMessageSelection.h"

#include <cstdlib>

namespace tessarin {

void MacMessageSelection::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit changed();
}

void MacMessageSelection::setSelected(const QSet<MessageID>& selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    emit changed();
}

void MacMessageSelection::toggle(const MessageID& id)
{
    QSet<MessageID> next = m_selected;
    if (!next.remove(id))
        next.insert(id);
    setSelected(next);
}

void MacMessageSelection::selectRange(const MessageID& id, const QList<MessageID>& ordered)
{
    const qsizetype clicked = ordered.indexOf(id);
    if (clicked < 0)
        return;
    // With ticks at 1 and 6 and a click at 4, the distances are 3 and 2, so 6 is the anchor and 4
    // to 6 are added.
    qsizetype anchor = -1;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        if (m_selected.contains(ordered[i]) && (anchor < 0 || std::abs(i - clicked) < std::abs(anchor - clicked)))
            anchor = i;
    }
    if (anchor < 0)
        return;
    QSet<MessageID> next = m_selected;
    for (qsizetype i = std::min(anchor, clicked); i <= std::max(anchor, clicked); ++i)
        next.insert(ordered[i]);
    setSelected(next);
}

void MacMessageSelection::end()
{
    // Listeners may be called twice, the first time with the ids still ticked.
    setActive(false);
    setSelected({});
}

} // namespace tessarin
