/*
 * Sends the body of a file message through FileMessageCard::shownName; a body of another kind, or
 * a missing one, comes back unchanged.
 */
#include "Tessarin/Attachments/ShownMessageBody.h"

#include "Tessarin/Attachments/FileMessageCard.h"

namespace tessarin {

std::optional<QString> shownMessageBody(const MessageRecord& message)
{
    if (message.body && message.kind == QLatin1String("file"))
        return FileMessageCard::shownName(*message.body);
    return message.body;
}

} // namespace tessarin
