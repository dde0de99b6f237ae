#pragma once

#include "TessarinKit/Session/LocalIdentity.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QHash>

#include <optional>

namespace tessarin {

// Who a row names as a message's sender: the signed-in user ("我" before an identity is loaded)
// for outgoing messages, else the contact's display name or the sender id's first 8 characters.
QString senderName(const MessageRecord& message, const std::optional<LocalIdentity>& identity,
                   const QHash<UserID, ContactRecord>& contacts);

} // namespace tessarin
