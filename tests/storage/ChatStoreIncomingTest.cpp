// Received messages stored with their conversations, many in one transaction.
#include "tests/storage/StoreFixture.h"

namespace tessarin::test {
namespace {

using OutcomeKind = IncomingMessage::Outcome::Kind;

class ChatStoreIncomingTest : public StoreFixture {
protected:
    IncomingMessage incoming(const ConversationID& convID, qint64 envID, const QString& body,
                             std::optional<UserID> peer = std::nullopt)
    {
        IncomingMessage message;
        message.record = StoreFixture::message(convID, 2000 + envID, body);
        message.record.envID = envID;
        message.peer = peer;
        message.preview = body;
        return message;
    }

    std::vector<OutcomeKind> kinds(const std::vector<IncomingMessage::Outcome>& outcomes)
    {
        std::vector<OutcomeKind> out;
        for (const auto& outcome : outcomes)
            out.push_back(outcome.kind);
        return out;
    }
};

TEST_F(ChatStoreIncomingTest, MessagesAreStoredWithTheirConversationsAndClearedOnesAreSkipped)
{
    const ConversationRecord existing = conversation();
    rawConnection()->execute("UPDATE conversation SET clearedThroughEnvID = 5");
    const ConversationID fresh = ConversationID::random();
    const UserID newPeer = UserID::random();

    const auto outcomes = store->insertIncomingMessages({incoming(existing.convID, 5, QStringLiteral("cleared")),
                                                         incoming(existing.convID, 6, QStringLiteral("kept"), newPeer),
                                                         incoming(fresh, 7, QStringLiteral("first"), newPeer)});
    EXPECT_EQ(kinds(outcomes), (std::vector<OutcomeKind>{OutcomeKind::cleared, OutcomeKind::stored, OutcomeKind::stored}));

    const ConversationRecord updated = *store->fetchConversation(existing.convID);
    EXPECT_EQ(updated.peerUserID, newPeer);
    EXPECT_EQ(updated.unreadCount, 1);
    EXPECT_EQ(updated.lastPreview, QStringLiteral("kept"));
    const ConversationRecord created = *store->fetchConversation(fresh);
    EXPECT_EQ(created.kind, ConversationKind::direct);
    EXPECT_EQ(created.peerUserID, newPeer);
    EXPECT_EQ(created.lastActivityAt, 2007);
    EXPECT_EQ(store->counts().messages, 2);
}

// ABORT undoes the failing statement, ROLLBACK the whole transaction the batch shares; either
// way only the failing message is lost to the batch.
TEST_F(ChatStoreIncomingTest, AMessageThatCannotBeStoredFailsAloneWhateverItUndoes)
{
    for (const char* raise : {"ABORT", "ROLLBACK"}) {
        SCOPED_TRACE(raise);
        const ConversationID convID = conversation().convID;
        rawConnection()->execute(QStringLiteral("CREATE TRIGGER poison BEFORE INSERT ON message "
                                                "WHEN NEW.body = 'poison' BEGIN SELECT RAISE(%1, 'poisoned'); END")
                                     .arg(QString::fromLatin1(raise))
                                     .toStdString());
        const auto outcomes = store->insertIncomingMessages({incoming(convID, 1, QStringLiteral("one")),
                                                             incoming(convID, 2, QStringLiteral("poison")),
                                                             incoming(convID, 3, QStringLiteral("three"))});
        rawConnection()->execute("DROP TRIGGER poison");
        EXPECT_EQ(kinds(outcomes), (std::vector<OutcomeKind>{OutcomeKind::stored, OutcomeKind::failed, OutcomeKind::stored}));
        EXPECT_THROW(std::rethrow_exception(outcomes[1].error), DatabaseError);
        EXPECT_EQ(store->fetchMessagesBefore(convID, std::nullopt, 10).size(), 2u);
        EXPECT_EQ(store->fetchConversation(convID)->unreadCount, 2);
    }
}

TEST_F(ChatStoreIncomingTest, AMessageStoredAlreadyOrTwiceInTheBatchIsKeptOnceAndCountedOnce)
{
    const ConversationID convID = conversation().convID;
    IncomingMessage earlier = incoming(convID, 1, QStringLiteral("earlier"));
    ASSERT_EQ(kinds(store->insertIncomingMessages({earlier})), std::vector<OutcomeKind>{OutcomeKind::stored});
    IncomingMessage again = incoming(convID, 2, QStringLiteral("again"));
    IncomingMessage changedCopy = earlier;
    changedCopy.record.body = QStringLiteral("changed");
    changedCopy.record.envID = 3;

    const auto outcomes = store->insertIncomingMessages({again, changedCopy, again});
    EXPECT_EQ(kinds(outcomes), (std::vector<OutcomeKind>{OutcomeKind::stored, OutcomeKind::duplicate, OutcomeKind::duplicate}));
    EXPECT_EQ(store->fetchMessage(earlier.record.msgID)->body, QStringLiteral("earlier"));
    EXPECT_EQ(store->fetchConversation(convID)->unreadCount, 2);
}

TEST_F(ChatStoreIncomingTest, AClosedStoreFailsEveryMessage)
{
    const ConversationID convID = conversation().convID;
    store->close();
    const auto outcomes = store->insertIncomingMessages({incoming(convID, 1, QStringLiteral("a")),
                                                         incoming(convID, 2, QStringLiteral("b"))});
    EXPECT_EQ(kinds(outcomes), (std::vector<OutcomeKind>{OutcomeKind::failed, OutcomeKind::failed}));
}

} // namespace
} // namespace tessarin::test
