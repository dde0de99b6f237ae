// Group notices are local messages: derived from the group's operation chain on every device and
// never sent. The derived id makes storing the same notice again a no-op.
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"

namespace tessarin {

bool ChatStore::insertLocalGroupNotice(const GroupNotice& notice, const ConversationID& convID, qint64 at)
{
    const MessageRecord message{
        .msgID = GroupNotice::localMessageID(convID, notice.epoch),
        .convID = convID,
        .senderUserID = notice.actor,
        .senderDeviceID = DeviceID(),
        .envID = std::nullopt,
        .sentAt = at,
        .receivedAt = at,
        .kind = QStringLiteral("groupNotice"),
        .body = std::nullopt,
        .payload = notice.toJson(),
        .state = MessageState::delivered,
        .recalled = false,
        .replyTo = std::nullopt,
        .mentions = std::nullopt,
        .outgoing = false,
        .verified = true,
    };
    return write([&](Connection& connection) {
        if (fetchRecordByKey<MessageRecord>(connection, message.msgID))
            return false;
        insertRecord(connection, message);
        connection.execute("UPDATE conversation SET lastActivityAt = MAX(lastActivityAt, ?) WHERE convID = ?", at,
                           convID);
        return true;
    });
}

} // namespace tessarin
