/*
 * Holds the selection mode and the ticked messages, and funnels changes to the ticks through
 * notifySelected() so that both signals go out together.
 */
#include "Tessarin/Chat/Selection/MacMessageSelection.h"

#include <cstdlib>

namespace tessarin {

void MacMessageSelection::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit isActiveChanged();
    emit changed();
}

void MacMessageSelection::setSelected(const QSet<MessageID>& selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    notifySelected();
}

void MacMessageSelection::notifySelected()
{
    emit selectedChanged();
    emit changed();
}

void MacMessageSelection::toggle(const MessageID& id)
{
    if (!m_selected.remove(id))
        m_selected.insert(id);
    notifySelected();
}

void MacMessageSelection::selectRange(const MessageID& id, const QList<MessageID>& ordered)
{
    const qsizetype target = ordered.indexOf(id);
    if (target < 0)
        return;
    qsizetype anchor = -1;
    // With A to F in order, A and E ticked and C clicked, both are two steps away. The strict
    // comparison keeps A, so A, B and C end up ticked.
    for (qsizetype i = 0; i < ordered.size(); ++i)
        if (m_selected.contains(ordered[i]) && (anchor < 0 || std::abs(i - target) < std::abs(anchor - target)))
            anchor = i;
    if (anchor < 0)
        return;
    for (qsizetype i = std::min(anchor, target); i <= std::max(anchor, target); ++i) {
        m_selected.insert(ordered[i]);
        notifySelected();
    }
}

void MacMessageSelection::end()
{
    // Observers first hear that the mode is off while the old ticks are still there, then hear of
    // the emptied set.
    setActive(false);
    m_selected.clear();
    notifySelected();
}

} // namespace tessarin
