#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tessarin {

// A line in a group's timeline telling a membership change. Made locally from the group's
// operation chain and stored as a message of kind "groupNotice" whose payload is toJson().
struct GroupNotice {
    enum class Operation { create, add, remove, rename, admin };

    Operation op = Operation::create;
    UserID actor;
    QList<UserID> targets;
    std::optional<QString> name;
    std::uint32_t epoch = 0;

    static QString code(Operation op);
    static std::optional<Operation> operationFromCode(const QString& code);

    // Compact JSON: identifiers as lower-case hex, "name" left out when absent.
    QByteArray toJson() const;
    // Nothing when the text is not a notice (unknown op, malformed id, epoch out of range...).
    static std::optional<GroupNotice> fromJson(const QByteArray& json);

    // The message id of the notice for this epoch of this group: the same on every device.
    static MessageID localMessageID(const ConversationID& conversation, std::uint32_t epoch);

    friend bool operator==(const GroupNotice&, const GroupNotice&) = default;
};

// Whether the message is a local group notice (kind "groupNotice", letter case included).
bool isGroupNotice(const MessageRecord& message);
// The notice a message carries; nothing for other messages and for payloads that do not read.
std::optional<GroupNotice> groupNotice(const MessageRecord& message);

} // namespace tessarin
