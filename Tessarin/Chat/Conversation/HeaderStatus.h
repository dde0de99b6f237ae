#pragma once

#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"

#include <optional>
#include <vector>

namespace tessarin {

// The status line under the conversation title: a changed safety number, or a group whose
// membership record failed its check.
struct HeaderStatus {
    enum class Color { secondary, red, green };
    bool shown = false;
    QString text;
    Color color = Color::secondary;

    // `groupHealthy` is the model's group state: none when no group state is loaded.
    static HeaderStatus make(const std::optional<ContactRecord>& peer, std::optional<bool> groupHealthy,
                             bool selectedIsGroup);
    friend bool operator==(const HeaderStatus&, const HeaderStatus&) = default;
};

// Whom the call button calls: the peer of a direct conversation that is not with oneself.
std::optional<UserID> callPeer(const std::vector<ConversationRecord>& conversations, const ConversationID& id,
                               bool isSelfConversation);

} // namespace tessarin
