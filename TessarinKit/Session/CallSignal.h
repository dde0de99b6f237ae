#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Payload/MessagePayload.h"

namespace tessarin {

// One call-signalling event announced to the application model. The call service turns call
// payloads into these; until it lands the session announces none.
struct CallSignal {
    enum class Kind { invite, answer, hangup, ringing, candidates, negotiate };
    Kind kind = Kind::invite;
    UserID fromUser;
    DeviceID fromDevice;
    ConversationID conversationID;
    MessagePayload payload;
    bool operator==(const CallSignal&) const = default;
};

} // namespace tessarin
