// Received messages stored with their conversations, many in one transaction.
#include "tests/storage/StoreFixture.h"

namespace tessarin::test {
namespace {

using OutcomeKind = IncomingMessage::Outcome::Kind;

// Builds received messages for a batch and reduces the batch's outcomes to their kinds, so that a
// test can compare a whole batch with one expected list.
class ChatStoreIncomingTest : public StoreFixture {
protected:
    // The time passed to the fixture is 2000 plus the envID, so envID 7 gives 2007. The body
    // doubles as the preview, which lets a test check lastPreview against the text it sent.
    // Without a peer the message names no other user.
    IncomingMessage incoming(const ConversationID& convID, qint64 envID, const QString& body,
                             std::optional<UserID> peer = std::nullopt)
    {
        IncomingMessage message;
        // The qualified name is needed here: the local variable called message hides the fixture's
        // method of the same name.
        message.record = StoreFixture::message(convID, 2000 + envID, body);
        message.record.envID = envID;
        message.peer = peer;
        message.preview = body;
        return message;
    }

    // Keeps the order of the outcomes, so position i of the result belongs to message i of the
    // batch.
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
    // Set by raw SQL because the store's own record plays no part in it. There is no WHERE clause,
    // so it marks whatever conversations exist at this point, and the fresh one is not among them.
    rawConnection()->execute("UPDATE conversation SET clearedThroughEnvID = 5");
    // No row exists for this ID. The store has to create the conversation from the message and its
    // peer.
    const ConversationID fresh = ConversationID::random();
    const UserID newPeer = UserID::random();

    // The mark is inclusive: envID 5 equals it and is skipped, envID 6 lies above it and is
    // stored.
    const auto outcomes = store->insertIncomingMessages({incoming(existing.convID, 5, QStringLiteral("cleared")),
                                                         incoming(existing.convID, 6, QStringLiteral("kept"), newPeer),
                                                         incoming(fresh, 7, QStringLiteral("first"), newPeer)});
    EXPECT_EQ(kinds(outcomes), (std::vector<OutcomeKind>{OutcomeKind::cleared, OutcomeKind::stored, OutcomeKind::stored}));

    const ConversationRecord updated = *store->fetchConversation(existing.convID);
    EXPECT_EQ(updated.peerUserID, newPeer);
    // The cleared message adds nothing to the unread count and leaves no preview. The peer arrives
    // with the kept message.
    EXPECT_EQ(updated.unreadCount, 1);
    EXPECT_EQ(updated.lastPreview, QStringLiteral("kept"));
    const ConversationRecord created = *store->fetchConversation(fresh);
    EXPECT_EQ(created.kind, ConversationKind::direct);
    EXPECT_EQ(created.peerUserID, newPeer);
    // 2000 plus envID 7, the time of the message that created the conversation.
    EXPECT_EQ(created.lastActivityAt, 2007);
    EXPECT_EQ(store->counts().messages, 2);
}

// ABORT undoes the failing statement, ROLLBACK the whole transaction the batch shares; either
// way only the failing message is lost to the batch.
TEST_F(ChatStoreIncomingTest, AMessageThatCannotBeStoredFailsAloneWhateverItUndoes)
{
    // Each pass works on its own conversation, so the counts below start from zero both times.
    for (const char* raise : {"ABORT", "ROLLBACK"}) {
        SCOPED_TRACE(raise);
        const ConversationID convID = conversation().convID;
        // The trigger is part of the database schema, so it also fires for inserts made on the
        // store's own connections. The keyword for RAISE is pasted into the text because SQL
        // cannot bind it as a value.
        rawConnection()->execute(QStringLiteral("CREATE TRIGGER poison BEFORE INSERT ON message "
                                                "WHEN NEW.body = 'poison' BEGIN SELECT RAISE(%1, 'poisoned'); END")
                                     .arg(QString::fromLatin1(raise))
                                     .toStdString());
        const auto outcomes = store->insertIncomingMessages({incoming(convID, 1, QStringLiteral("one")),
                                                             incoming(convID, 2, QStringLiteral("poison")),
                                                             incoming(convID, 3, QStringLiteral("three"))});
        // The next pass creates a trigger of the same name, which would fail if this one still
        // existed.
        rawConnection()->execute("DROP TRIGGER poison");
        EXPECT_EQ(kinds(outcomes), (std::vector<OutcomeKind>{OutcomeKind::stored, OutcomeKind::failed, OutcomeKind::stored}));
        // A failed outcome carries the database's exception, so the caller can learn the reason
        // although the batch call itself did not throw.
        EXPECT_THROW(std::rethrow_exception(outcomes[1].error), DatabaseError);
        // The first message was written before the failure. Under ROLLBACK its row goes too, so
        // finding two messages here shows that it was stored again.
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
    // The copy keeps the msgID while body and envID change, so the duplicate can be recognised by
    // the msgID alone.
    IncomingMessage changedCopy = earlier;
    changedCopy.record.body = QStringLiteral("changed");
    changedCopy.record.envID = 3;

    // This covers both ways to be a duplicate: changedCopy matches a row from an earlier batch,
    // the second again matches a message of this one.
    const auto outcomes = store->insertIncomingMessages({again, changedCopy, again});
    EXPECT_EQ(kinds(outcomes), (std::vector<OutcomeKind>{OutcomeKind::stored, OutcomeKind::duplicate, OutcomeKind::duplicate}));
    // The first version stored wins; a duplicate does not overwrite the body.
    EXPECT_EQ(store->fetchMessage(earlier.record.msgID)->body, QStringLiteral("earlier"));
    // One from the earlier batch and one from this batch; the two duplicates add nothing.
    EXPECT_EQ(store->fetchConversation(convID)->unreadCount, 2);
}

// A batch's rows are written many to a statement: every size keeps each message's own values,
// in the index as in the table.
TEST_F(ChatStoreIncomingTest, EveryMessageOfABatchOfAnySizeIsStoredWithItsOwnTextAndFound)
{
    for (const int size : {2, 21, 85, 150}) {
        SCOPED_TRACE(size);
        const ConversationID convID = conversation().convID;
        std::vector<IncomingMessage> batch;
        // The envIDs run 1, 11, 21 and so on, and the texts differ by index, so a value written to
        // a neighbour's row shows up in the comparisons below.
        for (int i = 0; i < size; ++i)
            batch.push_back(incoming(convID, 10 * i + 1, QStringLiteral("burst %1 text %2").arg(size).arg(i)));
        // For size 21 the copy lands at index 10 and the batch grows to 22. The copy never comes
        // last, so batch.back() stays the message built last. The standard lets insert take a
        // reference to an element of the same vector.
        batch.insert(batch.begin() + size / 2, batch[0]); // a copy in the middle

        const auto outcomes = store->insertIncomingMessages(batch);
        // Stops the test on a mismatch, since the loop below indexes outcomes by batch position.
        ASSERT_EQ(outcomes.size(), batch.size());
        for (size_t i = 0; i < batch.size(); ++i)
            EXPECT_EQ(outcomes[i].kind, i == size_t(size / 2) ? OutcomeKind::duplicate : OutcomeKind::stored) << i;
        for (const IncomingMessage& message : batch) {
            const std::optional<MessageRecord> stored = store->fetchMessage(message.record.msgID);
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(stored->body, message.record.body);
            EXPECT_EQ(stored->envID, message.record.envID);
            EXPECT_EQ(stored->sentAt, message.record.sentAt);
        }
        // The last index is searched because no other index of the batch begins with its digits.
        // "burst 21 text 1" would also be the start of "burst 21 text 10", while "burst 21 text
        // 20" occurs once.
        const int last = size - 1;
        const std::vector<MessageRecord> found = store->searchMessages(QStringLiteral("burst %1 text %2").arg(size).arg(last), 10);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].msgID, batch.back().record.msgID);
        const ConversationRecord updated = *store->fetchConversation(convID);
        // The batch holds size + 1 entries, but the copy is not counted as unread.
        EXPECT_EQ(updated.unreadCount, size);
        EXPECT_EQ(updated.lastPreview, batch.back().record.body);
    }
}

// A closed store does not throw from this call, unlike the store's other operations; it reports
// the failure separately for each message.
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
