// Outgoing message states around the outbox: they never go backwards from sent or delivered,
// and refusals leave nothing behind.
#include "tests/storage/FamilyHelpers.h"

#include "TessarinStorage/ChatStore/FileNotFoundError.h"
#include "TessarinCore/Connection/OperationCancelled.h"

namespace tessarin::test {
namespace {

// Runs outgoing messages through the store and reads back what it kept. The helpers build a
// message and an outbox row that agree with each other, and a test then spoils one property at a
// time to see which condition the store enforces. Building stores nothing: a message must go
// through insertOutgoingMessage before its outbox row can be queued or its state read.
class ChatStoreMessageStatesTest : public StoreFixture {
protected:
    // Marks the record as outgoing and pending unless a test asks for another state. The record
    // exists in memory only until the test inserts it.
    MessageRecord outgoing(const ConversationID& conv, qint64 sentAt, MessageState state = MessageState::pending)
    {
        MessageRecord record = message(conv, sentAt, QStringLiteral("hi"));
        record.outgoing = true;
        record.state = state;
        return record;
    }
    // Copies both ids from the message, so the row is consistent by default. It starts with no
    // attempts, creation time 5 and no last attempt or error.
    OutboxRecord entry(const MessageRecord& m) { return OutboxRecord{m.msgID, m.convID, "envelope", 0, 5, {}, {}}; }
    // The message must be in the store, because the optional is dereferenced without a check.
    MessageState state(const MessageID& id) { return store->fetchMessage(id)->state; }
};

TEST_F(ChatStoreMessageStatesTest, InsertingKeepsTheLaterActivityButTakesPreviewAndClearsDraft)
{
    const ConversationRecord conv = conversation(ConversationKind::direct, 5000);
    store->setConversationDraft(conv.convID, QStringLiteral("typing"));
    // Sent at 100, before the activity time 5000: the later of the two stays, while preview and
    // draft change regardless of the time.
    store->insertOutgoingMessage(outgoing(conv.convID, 100), QStringLiteral("hi"));
    const auto after = store->fetchConversation(conv.convID);
    EXPECT_EQ(after->lastActivityAt, 5000);
    EXPECT_EQ(after->lastPreview, QStringLiteral("hi"));
    EXPECT_EQ(after->draft, std::nullopt);
    store->insertOutgoingMessage(outgoing(conv.convID, 6000), QStringLiteral("later"));
    EXPECT_EQ(store->fetchConversation(conv.convID)->lastActivityAt, 6000);

    const MessageRecord duplicate = outgoing(conv.convID, 1);
    store->insertOutgoingMessage(duplicate, QStringLiteral("x"));
    // Inserting is no upsert, unlike storeMessage: a known msgID throws. The preview staying "x"
    // shows that the refused call changed nothing on the conversation either.
    EXPECT_THROW(store->insertOutgoingMessage(duplicate, QStringLiteral("y")), DatabaseError);
    EXPECT_EQ(store->fetchConversation(conv.convID)->lastPreview, QStringLiteral("x"));

    const MessageRecord orphan = outgoing(ConversationID::random(), 1);
    // The random conversation has no row. The error must leave no message without a conversation
    // behind, which the next line checks.
    EXPECT_THROW(store->insertOutgoingMessage(orphan, QStringLiteral("p")), FileNotFoundError);
    EXPECT_FALSE(store->fetchMessage(orphan.msgID).has_value());
}

TEST_F(ChatStoreMessageStatesTest, EnqueueRefusesWhatIsNotAnOutgoingMessageOfThatConversation)
{
    const ConversationRecord conv = conversation();
    const MessageRecord failed = outgoing(conv.convID, 1, MessageState::failed);
    store->insertOutgoingMessage(failed, QStringLiteral("p"));
    // Queueing a failed message is also its retry, so the state returns to pending along with the
    // new outbox row.
    store->enqueueOutbox(entry(failed));
    EXPECT_EQ(state(failed.msgID), MessageState::pending);
    EXPECT_EQ(store->outboxEntry(failed.msgID), entry(failed));

    MessageRecord recalled = outgoing(conv.convID, 2);
    recalled.recalled = true;
    MessageRecord incoming = outgoing(conv.convID, 3);
    incoming.outgoing = false;
    const MessageRecord elsewhere = outgoing(conv.convID, 4);
    // All three can be inserted. The recalled and the incoming one break a condition of the queue
    // themselves; the third is a valid message and is refused only through the wrong convID of its
    // entry.
    for (const auto& m : {recalled, incoming, elsewhere})
        store->insertOutgoingMessage(m, QStringLiteral("p"));
    OutboxRecord wrongConversation = entry(elsewhere);
    wrongConversation.convID = ConversationID::random();
    // The last entry belongs to a message that was never inserted, which covers an unknown msgID.
    const OutboxRecord refused[] = {entry(recalled), entry(incoming), wrongConversation,
                                    entry(outgoing(conv.convID, 5))};
    for (const OutboxRecord& e : refused) {
        EXPECT_THROW(store->enqueueOutbox(e), OperationCancelled);
        EXPECT_EQ(store->outboxEntry(e.msgID), std::nullopt);
    }
    // This message is pending and meets the conditions checked above, so the existing row alone
    // stands in the way. That is a DatabaseError, distinct from the OperationCancelled of a
    // refusal.
    EXPECT_THROW(store->enqueueOutbox(entry(failed)), DatabaseError); // already queued
}

TEST_F(ChatStoreMessageStatesTest, OnlyFailedMessagesGoBackToPending)
{
    const ConversationRecord conv = conversation();
    for (MessageState from : {MessageState::pending, MessageState::sent, MessageState::delivered, MessageState::failed}) {
        const MessageRecord m = outgoing(conv.convID, 1, from);
        store->insertOutgoingMessage(m, QStringLiteral("p"));
        store->resetFailedMessage(m.msgID);
        // Three of the four states must come back unchanged; the number printed on a failure tells
        // which starting state broke.
        EXPECT_EQ(state(m.msgID), from == MessageState::failed ? MessageState::pending : from) << int(from);
    }
    EXPECT_NO_THROW(store->resetFailedMessage(MessageID::random()));
}

TEST_F(ChatStoreMessageStatesTest, SessionStartFailsPendingMessagesWithNothingQueued)
{
    const ConversationRecord conv = conversation();
    const MessageRecord queued = outgoing(conv.convID, 1);
    const MessageRecord stale = outgoing(conv.convID, 2);
    const MessageRecord sent = outgoing(conv.convID, 3, MessageState::sent);
    MessageRecord incoming = outgoing(conv.convID, 4);
    incoming.outgoing = false;
    for (const auto& m : {queued, stale, sent, incoming})
        store->insertOutgoingMessage(m, QStringLiteral("p"));
    // Gives one of the two pending outgoing messages a row, the one difference that decides their
    // fate below.
    store->enqueueOutbox(entry(queued));

    // To be failed, a message must be outgoing, pending and without an outbox row. Of the four
    // only the stale one is all of that: the first is queued, the third is already sent, the
    // fourth is incoming.
    store->failStalePendingMessages();
    EXPECT_EQ(state(queued.msgID), MessageState::pending);
    EXPECT_EQ(state(stale.msgID), MessageState::failed);
    EXPECT_EQ(state(sent.msgID), MessageState::sent);
    EXPECT_EQ(state(incoming.msgID), MessageState::pending);

    // Sent stays sent whatever failure reports arrive later.
    store->markMessageSent(queued.msgID, 77);
    // The order matters: if this call downgraded the sent message to failed, the reset after it
    // would turn it into pending, and the check would see that.
    store->markMessageFailed(queued.msgID);
    store->resetFailedMessage(queued.msgID);
    EXPECT_EQ(state(queued.msgID), MessageState::sent);
}

} // namespace
} // namespace tessarin::test
