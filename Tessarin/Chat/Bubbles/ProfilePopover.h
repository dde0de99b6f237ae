#pragma once

#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <optional>

class QWidget;

namespace tessarin {

class AppModel;

// A plain stand-in for the avatar's popover until the profile page and the contact card exist:
// the own name for an outgoing message, the contact's name for a contact, empty otherwise.
void showProfilePopover(QWidget* anchor, AppModel* model, const MessageRecord& message,
                        const std::optional<ContactRecord>& contact);

} // namespace tessarin
