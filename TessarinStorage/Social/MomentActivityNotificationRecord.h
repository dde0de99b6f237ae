/*
 * Ties each member of an activity entry to its column in `momentActivityEvent` and names `id`
 * alone as the key, for code that works from RecordSchema.
 */
#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <QString>

#include <optional>

namespace tessarin {

// One notifiable comment or like event, as the activity list shows it.
struct MomentActivityNotificationRecord {
    QString id;
    PostID postID;
    UserID actorUserID;
    QString kind; // "comment" or "like"
    // Empty optional and empty string are different values here, also for equality.
    std::optional<QString> text;
    qint64 createdAt = 0;
    bool isRead = false;

    // Compares all members, isRead included, so a copy marked as read no longer equals the unread
    // one.
    friend bool operator==(const MomentActivityNotificationRecord&, const MomentActivityNotificationRecord&) = default;
};

template <>
struct RecordSchema<MomentActivityNotificationRecord> {
    // The table name does not follow the struct's name.
    static constexpr const char* table = "momentActivityEvent";
    static constexpr auto columns = std::tuple{
        column("id", &MomentActivityNotificationRecord::id),
        column("postID", &MomentActivityNotificationRecord::postID),
        column("actorUserID", &MomentActivityNotificationRecord::actorUserID),
        column("kind", &MomentActivityNotificationRecord::kind),
        column("text", &MomentActivityNotificationRecord::text),
        column("createdAt", &MomentActivityNotificationRecord::createdAt),
        column("isRead", &MomentActivityNotificationRecord::isRead),
    };
    static constexpr std::array<const char*, 1> key{"id"};
};

} // namespace tessarin
