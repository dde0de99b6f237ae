#pragma once

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QSet>

#include <deque>
#include <optional>
#include <vector>

namespace tessarin::SelectionRules {

// The messages every batch action works on: those of the window, in window order, that are
// selected, not recalled and not group notices.
std::vector<MessageRecord> selectedMessages(const std::deque<MessageRecord>& window, const QSet<MessageID>& selected);

// The non-empty bodies joined by line feeds; none when no message has text.
std::optional<QString> copyText(const std::vector<MessageRecord>& messages);

} // namespace tessarin::SelectionRules
