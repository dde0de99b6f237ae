#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

namespace tessarin {

// A position in a conversation's order: by sentAt, then by msgID compared as bytes.
struct ChatHistoryCursor {
    qint64 sentAt = 0;
    MessageID messageID;

    static ChatHistoryCursor of(const MessageRecord& message) { return {message.sentAt, message.msgID}; }

    friend bool operator==(const ChatHistoryCursor&, const ChatHistoryCursor&) = default;
};

} // namespace tessarin
