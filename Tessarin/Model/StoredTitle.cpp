/*
 * Passes a conversation's stored title through visibleName() and gives nullopt for a missing title
 * and for one left empty.
 */
#include "Tessarin/Model/StoredTitle.h"

#include "TessarinCore/Text/VisibleName.h"

namespace tessarin {

std::optional<QString> shownStoredTitle(const ConversationRecord& conversation)
{
    if (!conversation.title)
        return std::nullopt;
    QString shown = visibleName(*conversation.title);
    if (shown.isEmpty())
        return std::nullopt;
    return shown;
}

} // namespace tessarin
