#pragma once

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <vector>

namespace tessarin {

// The open conversation's visible messages, oldest first, and whether more exist on either side.
struct ChatMessageWindow {
    std::vector<MessageRecord> messages;
    bool hasOlder = false;
    bool hasNewer = false;

    friend bool operator==(const ChatMessageWindow&, const ChatMessageWindow&) = default;
};

} // namespace tessarin
