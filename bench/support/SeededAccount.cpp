/*
 * Prepares an account on disk for benchmarks to start from: an identity and its prekey index in
 * the keychain, and an encrypted database with the account's row. seedAccount first runs
 * seedEmptyAccount, then uses the path and key it returns to open a connection of its own and
 * insert conversations, messages and attachments directly, in large transactions. Because the
 * database key is derived from the identity, the same identity leads to the same key. The saves
 * run as coroutines on the event loop, so an application object has to exist before either
 * function is called.
 */
#include "bench/support/SeededAccount.h"

#include "bench/support/BenchLoop.h"
#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/ChatStore/Records/RecordStatements.h"
#include "TessarinStorage/Database/Connection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <vector>

namespace tessarin::bench {

namespace {

// n is the message's index in the whole account, so envID and the numbered text differ between all
// seeded messages.
MessageRecord makeMessage(const ConversationID& convID, const UserID& sender, qint64 sentAt, int n)
{
    MessageRecord message;
    message.msgID = MessageID::timeOrdered(QDateTime::fromMSecsSinceEpoch(sentAt, Qt::UTC));
    message.convID = convID;
    message.senderUserID = sender;
    message.senderDeviceID = DeviceID::random();
    message.envID = n + 1;
    message.sentAt = sentAt;
    message.receivedAt = sentAt;
    message.kind = QStringLiteral("text");
    message.body = QStringLiteral("消息 %1").arg(n);
    message.state = MessageState::delivered;
    return message;
}

} // namespace

SeededAccount seedEmptyAccount(const QString& root, std::shared_ptr<KeychainBackend> keychain,
                               std::optional<LocalIdentity> identity, qint64 start)
{
    const QString dataDirectory = QDir(root).filePath(QStringLiteral("Tessarin"));
    QDir().mkpath(dataDirectory);
    // The key stays empty until it is derived below, and the large conversation's id is filled in
    // only by seedAccount.
    SeededAccount account{identity ? *identity : LocalIdentity::generate(QStringLiteral("bench")), ConversationID(),
                          QDir(dataDirectory).filePath(QStringLiteral("chat.db")), QString()};
    QFile::remove(account.databasePath);
    {
        KeyStore keys(std::move(keychain), QStringLiteral("com.vemlo.tessarin.keys"));
        awaitTask(account.identity.save(keys));
        awaitTask(keys.savePrekeyIndex(QList<std::uint32_t>{account.identity.spkID}, account.identity.deviceID));
    }
    account.keyHex = LocalDatabaseKey::sqlcipherKeyHex(account.identity.adk.bytes());
    ChatStore store(account.databasePath);
    store.open(account.keyHex);
    store.saveAccount(AccountRecord::make(account.identity.userID, account.identity.username, account.identity.deviceID,
                                          QStringLiteral("http://127.0.0.1:9"), start));
    return account;
}

// Needs at least one conversation, and at least two when there are more messages than the large
// conversation takes, since the rest are spread over the others.
SeededAccount seedAccount(const QString& root, std::shared_ptr<KeychainBackend> keychain, const AccountSeed& seed)
{
    SeededAccount account = seedEmptyAccount(root, std::move(keychain), seed.identity, seed.start);
    auto db = Connection::open(account.databasePath);
    DatabaseKey::fromHex(account.keyHex)->apply(*db);
    QElapsedTimer timer;
    timer.start();
    std::vector<ConversationRecord> conversations;
    db->execute("BEGIN IMMEDIATE");
    for (int c = 0; c < seed.conversations; ++c) {
        // Only the first conversation can be a group. It has no peer, so its messages all name the
        // same random user as sender.
        const bool group = c == 0 && seed.largeConversationKind == ConversationKind::group;
        ConversationRecord conversation = ConversationRecord::make(
            ConversationID::random(), group ? ConversationKind::group : ConversationKind::direct,
            group ? std::nullopt : std::optional(UserID::random()), seed.start);
        conversation.unreadCount = c % 7;
        conversation.lastPreview = QStringLiteral("消息");
        insertRecord(*db, conversation);
        conversations.push_back(conversation);
    }
    db->execute("COMMIT");
    account.largeConversation = conversations[0].convID;
    // Qualified because plain detail would find tessarin::bench::detail from BenchLoop.h here.
    Statement insert = db->prepare(tessarin::detail::recordSql<MessageRecord>().insert);
    Statement insertAttachment = db->prepare(tessarin::detail::recordSql<AttachmentRecord>().insert);
    const UserID someone = UserID::random();
    for (int i = 0; i < seed.messages; ++i) {
        if (i % 20000 == 0)
            db->execute("BEGIN IMMEDIATE");
        // The large conversation first, then the rest spread over the others.
        const bool large = i < seed.largeConversationMessages;
        // With 100 large messages and 4 conversations, message 99 still goes to conversation 0,
        // then 100, 101 and 102 go to 1, 2 and 3, and 103 to 1 again.
        const ConversationRecord& conversation =
            large ? conversations[0]
                  : conversations[std::size_t(1 + (i - seed.largeConversationMessages) % (seed.conversations - 1))];
        MessageRecord message = makeMessage(conversation.convID, conversation.peerUserID.value_or(someone),
                                            seed.start + i, i);
        std::vector<AttachmentRecord> attachments;
        // Runs before the message is bound, so that changes it makes to the message reach the
        // stored row.
        if (large && seed.shapeLargeMessage)
            attachments = seed.shapeLargeMessage(message, i);
        bindRecord(insert, message);
        insert.run();
        insert.reset();
        for (const AttachmentRecord& attachment : attachments) {
            bindRecord(insertAttachment, attachment);
            insertAttachment.run();
            insertAttachment.reset();
        }
        // The last message commits as well, so the total need not be a multiple of 20000: 50000
        // messages commit after 20000, 40000 and 50000.
        if (i % 20000 == 19999 || i == seed.messages - 1) {
            db->execute("COMMIT");
            std::fprintf(stderr, "\rgenerated %d messages", i + 1);
        }
    }
    // A conversation that received no messages has a null maximum; coalesce then keeps the value
    // it was inserted with.
    db->execute("UPDATE conversation SET lastActivityAt = coalesce((SELECT max(sentAt) FROM message "
                "WHERE message.convID = conversation.convID), lastActivityAt)");
    std::fprintf(stderr, "\rgenerated %d messages in %d conversations in %.1f s\n", seed.messages, seed.conversations,
                 double(timer.elapsed()) / 1000.0);
    return account;
}

} // namespace tessarin::bench
