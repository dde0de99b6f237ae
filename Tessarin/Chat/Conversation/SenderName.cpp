/*
 * Picks the sender's name from the identity or the contacts, depending on the message's direction.
 */
#include "Tessarin/Chat/Conversation/SenderName.h"
#include "TessarinCore/Text/VisibleName.h"

#include <QCoreApplication>

namespace tessarin {

QString senderName(const MessageRecord& message, const std::optional<LocalIdentity>& identity,
                   const QHash<UserID, ContactRecord>& contacts)
{
    // Outgoing messages are settled here, so the contacts are not searched for the user's own id.
    if (message.outgoing)
        return identity ? visibleName(identity->username) : QCoreApplication::translate("ChatView", "我");
    const auto contact = contacts.constFind(message.senderUserID);
    return contact != contacts.cend() ? contact->displayName() : message.senderUserID.shortHex();
}

} // namespace tessarin
