#pragma once

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QString>

#include <optional>

namespace tessarin {

// A message's body where a row, a quote or a notification shows it: the body of a file message is
// the peer's file name, shown as its file card shows it.
std::optional<QString> shownMessageBody(const MessageRecord& message);

} // namespace tessarin
