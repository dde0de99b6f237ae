#pragma once

#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"

#include <QString>

#include <optional>

namespace tessarin {

// A conversation's stored title (a group's name, a peer's text) as shown, or none when it has
// none or nothing of it shows.
std::optional<QString> shownStoredTitle(const ConversationRecord& conversation);

} // namespace tessarin
