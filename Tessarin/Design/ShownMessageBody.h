#pragma once

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QString>

#include <optional>

namespace tessarin {

// A file name from a peer as it may be laid out: without the characters that would reorder it
// (the name it is saved under has none), and a very long one keeps its first and last
// characters around an ellipsis, so the middle elision never measures megabytes.
QString shownName(const QString& fileName);

// A message's body where a row, a quote or a notification shows it: the body of a file message is
// the peer's file name, shown as its file card shows it.
std::optional<QString> shownMessageBody(const MessageRecord& message);

} // namespace tessarin
