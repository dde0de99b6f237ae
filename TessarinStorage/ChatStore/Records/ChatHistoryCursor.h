#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

namespace tessarin {

// A position in a conversation's order: by sentAt, then by msgID compared as bytes.
struct ChatHistoryCursor {
    qint64 sentAt = 0;
    MessageID messageID;

    friend bool operator==(const ChatHistoryCursor&, const ChatHistoryCursor&) = default;
};

} // namespace tessarin
