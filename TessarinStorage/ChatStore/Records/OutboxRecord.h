#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessarin {

// A sealed envelope that still has to reach the server. Rows of both `outbox` and
// `controlOutbox` read as this record; its schema names `outbox`.
struct OutboxRecord {
    MessageID msgID;
    ConversationID convID;
    QByteArray envelope; // sent again unchanged
    qint64 attempts = 0; // failed attempts recorded
    qint64 createdAt = 0;
    std::optional<qint64> lastAttemptAt;
    std::optional<QString> lastError;

    const MessageID& id() const { return msgID; }
    friend bool operator==(const OutboxRecord&, const OutboxRecord&) = default;
};

template <>
struct RecordSchema<OutboxRecord> {
    static constexpr const char* table = "outbox";
    static constexpr auto columns = std::tuple{
        column("msgID", &OutboxRecord::msgID),
        column("convID", &OutboxRecord::convID),
        column("envelope", &OutboxRecord::envelope),
        column("attempts", &OutboxRecord::attempts),
        column("createdAt", &OutboxRecord::createdAt),
        column("lastAttemptAt", &OutboxRecord::lastAttemptAt),
        column("lastError", &OutboxRecord::lastError),
    };
    static constexpr std::array<const char*, 1> key{"msgID"};
};

} // namespace tessarin
