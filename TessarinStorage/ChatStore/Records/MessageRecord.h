/*
 * Holds one message as a plain value and declares how its fields map onto the `message` table. The
 * generic record statements build their SQL from the schema's names, bind the fields through its
 * member pointers and read rows back by column name, so a field left out of `columns` is neither
 * written nor read. msgID alone identifies a row: saving a record whose msgID is stored already
 * overwrites every listed column of that row.
 */
#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/MessageState.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"
#include "TessarinStorage/ChatStore/Records/StoredEnum.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tessarin {

// One stored message.
struct MessageRecord {
    MessageID msgID;
    ConversationID convID;
    UserID senderUserID;
    DeviceID senderDeviceID;   // all zero for a local group notice
    std::optional<qint64> envID; // the server's sequence number, once accepted
    qint64 sentAt = 0;
    qint64 receivedAt = 0;
    QString kind; // payload kind name ("text", "image", "file", ...) or "groupNotice"
    // The short-text index covers a row only while body is not null and recalled is false.
    std::optional<QString> body;
    std::optional<QByteArray> payload;
    MessageState state = MessageState::pending;
    bool recalled = false;
    std::optional<MessageID> replyTo;
    std::optional<QString> mentions; // the mention list joined with ","
    bool outgoing = false;
    bool verified = true;

    const MessageID& id() const { return msgID; }
    // Takes sentAt as milliseconds since 1970 and gives the time in UTC: 1000 is one second past
    // midnight.
    QDateTime sentDate() const { return QDateTime::fromMSecsSinceEpoch(sentAt, Qt::UTC); }

    friend bool operator==(const MessageRecord&, const MessageRecord&) = default;
};

template <>
struct RecordSchema<MessageRecord> {
    static constexpr const char* table = "message";
    // Values are bound in this order and the INSERT text lists the names in it too, so one entry
    // keeps both in step.
    static constexpr auto columns = std::tuple{
        column("msgID", &MessageRecord::msgID),
        column("convID", &MessageRecord::convID),
        column("senderUserID", &MessageRecord::senderUserID),
        column("senderDeviceID", &MessageRecord::senderDeviceID),
        column("envID", &MessageRecord::envID),
        column("sentAt", &MessageRecord::sentAt),
        column("receivedAt", &MessageRecord::receivedAt),
        column("kind", &MessageRecord::kind),
        column("body", &MessageRecord::body),
        column("payload", &MessageRecord::payload),
        column("state", &MessageRecord::state),
        column("recalled", &MessageRecord::recalled),
        column("replyTo", &MessageRecord::replyTo),
        column("mentions", &MessageRecord::mentions),
        column("outgoing", &MessageRecord::outgoing),
        column("verified", &MessageRecord::verified),
    };
    static constexpr std::array<const char*, 1> key{"msgID"};
};

} // namespace tessarin
