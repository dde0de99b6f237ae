#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/ConversationKind.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QString>

#include <exception>
#include <optional>

namespace tessarin {

// A received message to store together with the conversation it belongs to: a missing
// conversation is created (starting at the message's receivedAt), and a direct one whose peer
// differs gets `peer`. A message whose id is stored already is left as it is (`duplicate`).
struct IncomingMessage {
    MessageRecord record;
    bool countsUnread = true;
    std::optional<QString> preview;
    ConversationKind conversationKind = ConversationKind::direct;
    std::optional<UserID> peer;

    struct Outcome {
        enum class Kind { stored, cleared, duplicate, failed };
        Kind kind = Kind::failed;
        std::exception_ptr error; // failed only
    };
};

} // namespace tessarin
