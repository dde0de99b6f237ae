#pragma once

#include "Tessarin/Design/MomentLinkActions.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <optional>

class QWidget;

namespace tessarin {

class AppModel;

// The avatar's popover: the own profile card for an outgoing message (its own-moments sheet
// sends links to `momentLinks`), the contact's card for a contact, empty otherwise.
void showProfilePopover(QWidget* anchor, AppModel* model, const MessageRecord& message,
                        const std::optional<ContactRecord>& contact, const MomentLinkActions& momentLinks = {});

} // namespace tessarin
