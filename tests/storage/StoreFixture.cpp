/*
 * Supplies store tests with a second, keyed connection to the database file and with records
 * filled with plausible defaults. Only conversations are saved here; messages and attachments are
 * just built, so the test can alter them and must store them itself.
 */
#include "tests/storage/StoreFixture.h"

#include "TessarinStorage/ChatStore/DatabaseKey.h"

namespace tessarin::test {

std::unique_ptr<Connection> StoreFixture::rawConnection() const
{
    auto connection = Connection::open(dbPath());
    // The key has to be the one SetUp opened the store with, and it is applied before the caller
    // can run a statement.
    DatabaseKey::fromHex(kStoreKey)->apply(*connection);
    return connection;
}

ConversationRecord StoreFixture::conversation(ConversationKind kind, qint64 activity)
{
    // Only a direct conversation gets a peer, a random user.
    ConversationRecord record = ConversationRecord::make(ConversationID::random(), kind,
                                                         kind == ConversationKind::direct
                                                             ? std::optional<UserID>(UserID::random())
                                                             : std::nullopt,
                                                         activity);
    store->saveConversation(record);
    return record;
}

MessageRecord StoreFixture::message(const ConversationID& convID, qint64 sentAt, const std::optional<QString>& body)
{
    MessageRecord record;
    record.msgID = MessageID::random();
    record.convID = convID;
    record.senderUserID = UserID::random();
    record.senderDeviceID = DeviceID::random();
    record.sentAt = sentAt;
    record.receivedAt = sentAt;
    record.kind = QStringLiteral("text");
    record.body = body;
    record.state = MessageState::delivered;
    return record;
}

AttachmentRecord StoreFixture::attachment(const MessageRecord& message, qint64 size)
{
    AttachmentRecord record;
    record.blobID = BlobID::random();
    record.msgID = message.msgID;
    record.convID = message.convID;
    record.size = size;
    // Stays 1 whatever size is passed: right for the default 10 and up to 65536, while a larger
    // attachment needs its chunks set by the caller.
    record.chunks = 1;
    record.chunkSize = 65536;
    record.updatedAt = 1;
    return record;
}

} // namespace tessarin::test
