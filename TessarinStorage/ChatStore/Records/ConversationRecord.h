#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/ConversationKind.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"
#include "TessarinStorage/ChatStore/Records/StoredEnum.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tessarin {

// One direct or group conversation. The table's clearedThroughEnvID is not carried here:
// only the clearing operations set it, and saving a record keeps it.
struct ConversationRecord {
    ConversationID convID;
    ConversationKind kind = ConversationKind::direct;
    std::optional<UserID> peerUserID; // direct conversations only
    std::optional<QString> title;     // groups only
    bool pinned = false;
    bool muted = false;
    qint64 unreadCount = 0;
    qint64 lastActivityAt = 0; // only ever raised
    std::optional<QString> lastPreview;
    std::optional<QString> draft;
    qint64 readWatermark = 0; // highest envelope id read; only ever raised
    qint64 groupEpoch = 0;

    // A new conversation whose latest activity is its creation, `now` in milliseconds.
    static ConversationRecord make(ConversationID convID, ConversationKind kind, std::optional<UserID> peerUserID,
                                   qint64 now = QDateTime::currentMSecsSinceEpoch())
    {
        ConversationRecord record;
        record.convID = convID;
        record.kind = kind;
        record.peerUserID = peerUserID;
        record.lastActivityAt = now;
        return record;
    }

    const ConversationID& id() const { return convID; }
    friend bool operator==(const ConversationRecord&, const ConversationRecord&) = default;
};

template <>
struct RecordSchema<ConversationRecord> {
    static constexpr const char* table = "conversation";
    static constexpr auto columns = std::tuple{
        column("convID", &ConversationRecord::convID),
        column("kind", &ConversationRecord::kind),
        column("peerUserID", &ConversationRecord::peerUserID),
        column("title", &ConversationRecord::title),
        column("pinned", &ConversationRecord::pinned),
        column("muted", &ConversationRecord::muted),
        column("unreadCount", &ConversationRecord::unreadCount),
        column("lastActivityAt", &ConversationRecord::lastActivityAt),
        column("lastPreview", &ConversationRecord::lastPreview),
        column("draft", &ConversationRecord::draft),
        column("readWatermark", &ConversationRecord::readWatermark),
        column("groupEpoch", &ConversationRecord::groupEpoch),
    };
    static constexpr std::array<const char*, 1> key{"convID"};
};

} // namespace tessarin
