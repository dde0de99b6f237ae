#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QString>

#include <optional>

namespace tessarin {

// A push preview that passed every check of the verifier.
struct VerifiedPushPreview {
    bool isGroup = false;
    QString senderName;               // as the sending device wrote it
    std::optional<QString> groupName; // never set for a direct message
    std::optional<QString> body;      // at most 120 characters
    int kind = 1;                     // preview kind code, 1 to 7
    ConversationID conversationID;
    MessageID messageID;
    UserID senderUserID;
    DeviceID senderDeviceID;

    friend bool operator==(const VerifiedPushPreview&, const VerifiedPushPreview&) = default;
};

} // namespace tessarin
