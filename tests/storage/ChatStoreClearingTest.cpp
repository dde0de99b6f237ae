// Clearing history raises the watermarks before the messages go; deleting messages recomputes
// the previews they leave behind.
#include "tests/storage/FamilyHelpers.h"

namespace tessarin::test {
namespace {

class ChatStoreClearingTest : public StoreFixture {
protected:
    // Stores a message through the receive path with its body as preview, and fails the test if
    // the store refuses it. envID may be left empty for a message without an envelope.
    MessageRecord stored(const ConversationID& conv, qint64 sentAt, std::optional<qint64> envID = {},
                         const std::optional<QString>& body = QStringLiteral("text"))
    {
        MessageRecord record = message(conv, sentAt, body);
        record.envID = envID;
        EXPECT_TRUE(store->storeMessage(record, true, body));
        return record;
    }

    // The table name is pasted into the SQL, so pass fixed names only. -1 stands for no result and
    // cannot be mistaken for an empty table.
    qint64 count(const std::string& table)
    {
        return rawConnection()->fetchValue<qint64>("SELECT count(*) FROM " + table).value_or(-1);
    }

    // Reads the cleared watermark straight from the table; -1 means that the conversation has no
    // row.
    qint64 cleared(const ConversationID& conv)
    {
        return rawConnection()
            ->fetchValue<qint64>("SELECT clearedThroughEnvID FROM conversation WHERE convID = ?", conv)
            .value_or(-1);
    }
};

TEST_F(ChatStoreClearingTest, ClearingAConversationRaisesWatermarksToItsHighestEnvelope)
{
    const ConversationRecord conv = conversation();
    // Set above all envelope ids used below, so that clearing, which reaches 9, would be caught if
    // it lowered the read watermark.
    store->markConversationRead(conv.convID, 12);
    const MessageRecord first = stored(conv.convID, 1, 5);
    // The highest envelope id, 9, sits in the middle, so neither the first nor the last message
    // gives the right watermark.
    stored(conv.convID, 2, 9);
    stored(conv.convID, 3, 7);
    store->saveAttachment(attachment(first));
    store->saveOutbox(OutboxRecord{first.msgID, conv.convID, "env", 0, 1, {}, {}});
    store->setConversationDraft(conv.convID, QStringLiteral("draft"));
    const ConversationRecord other = conversation();
    const MessageRecord untouched = stored(other.convID, 1, 3);

    store->clearConversation(conv.convID);
    const auto after = store->fetchConversation(conv.convID);
    EXPECT_EQ(after->readWatermark, 12);
    EXPECT_EQ(cleared(conv.convID), 9);
    EXPECT_EQ(after->draft, std::nullopt);
    EXPECT_EQ(after->lastPreview, std::nullopt);
    EXPECT_EQ(after->unreadCount, 0);
    // The one message left is the one in the other conversation; the attachment and outbox entry
    // went with their message.
    EXPECT_EQ(count("message"), 1);
    EXPECT_EQ(count("attachment"), 0);
    EXPECT_EQ(count("outbox"), 0);
    EXPECT_TRUE(store->fetchMessage(untouched.msgID).has_value());

    // Envelope 1 was never stored here, but it lies below the watermark of 9 and so counts as
    // cleared. The bound is inclusive: 9 is cleared and 10 is not.
    for (qint64 env : {1, 9})
        EXPECT_TRUE(store->isEnvelopeCleared(conv.convID, env)) << env;
    EXPECT_FALSE(store->isEnvelopeCleared(conv.convID, 10));
    EXPECT_FALSE(store->isEnvelopeCleared(ConversationID::random(), 1));
    // A redelivered envelope is refused by the receive path.
    MessageRecord redelivered = message(conv.convID, 4);
    // Its message id is new, so the refusal can come only from envelope 9 lying at or below the
    // cleared watermark.
    redelivered.envID = 9;
    EXPECT_FALSE(store->storeMessage(redelivered, true, std::nullopt));

    // Without envelope ids nothing rises; watermarks never go down.
    stored(conv.convID, 5, std::nullopt);
    store->clearConversation(conv.convID);
    EXPECT_EQ(cleared(conv.convID), 9);
    EXPECT_EQ(store->fetchConversation(conv.convID)->readWatermark, 12);
    // Clearing an unknown conversation does nothing and raises no error.
    EXPECT_NO_THROW(store->clearConversation(ConversationID::random()));
}

TEST_F(ChatStoreClearingTest, ClearingEverythingKeepsConversationsAndTheirActivity)
{
    // The distinct activity times 777 and 888 show that each conversation keeps its own, so
    // clearing does not reorder the chat list.
    const ConversationRecord a = conversation(ConversationKind::direct, 777);
    const ConversationRecord b = conversation(ConversationKind::group, 888);
    const MessageRecord m = stored(a.convID, 1, 4);
    store->saveAttachment(attachment(m));
    stored(b.convID, 2, 6);
    store->saveOutbox(OutboxRecord{m.msgID, a.convID, "env", 0, 1, {}, {}});

    store->clearAllConversations();
    for (const auto& [conv, activity, env] : {std::tuple{a.convID, 777, 4}, std::tuple{b.convID, 888, 6}}) {
        const auto record = store->fetchConversation(conv);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->lastActivityAt, activity);
        EXPECT_EQ(record->unreadCount, 0);
        EXPECT_EQ(record->lastPreview, std::nullopt);
        // No read watermark was set here, so clearing lifts it to the highest envelope of that
        // conversation: 4 for the first, 6 for the second.
        EXPECT_EQ(record->readWatermark, env);
        EXPECT_EQ(cleared(conv), env);
    }
    for (const char* table : {"message", "attachment", "outbox"})
        EXPECT_EQ(count(table), 0) << table;
}

TEST_F(ChatStoreClearingTest, DeletingMessagesRecomputesPreviewsInOrder)
{
    // Describes the message that becomes the newest after a deletion, and the preview it must
    // give. An empty preview means that none is expected.
    struct Newest {
        const char* name;
        QString kind;
        std::optional<QString> body;
        bool recalled;
        std::optional<QString> preview;
    };
    const Newest cases[] = {
        {"recalled with body", "text", QStringLiteral("secret"), true, QStringLiteral("撤回了一条消息")},
        {"body of any kind", "image", QStringLiteral("caption"), false, QStringLiteral("caption")},
        {"image", "image", std::nullopt, false, QStringLiteral("[图片]")},
        {"voice", "voice", std::nullopt, false, QStringLiteral("[语音]")},
        {"call", "callLog", std::nullopt, false, QStringLiteral("[语音通话]")},
        {"file", "file", std::nullopt, false, QStringLiteral("[文件]")},
        {"file name reordered by a peer", "file", QStringLiteral("报告\u202Efdp\u2066.exe\u200F"), false,
         QStringLiteral("报告fdp.exe")},
        {"text keeps its marks", "text", QStringLiteral("\u202Bשלום\u202C"), false, QStringLiteral("\u202Bשלום\u202C")},
        {"video", "video", std::nullopt, false, std::nullopt},
    };
    for (const Newest& c : cases) {
        SCOPED_TRACE(c.name);
        const ConversationRecord conv = conversation();
        MessageRecord remaining = message(conv.convID, 10, c.body);
        remaining.kind = c.kind;
        remaining.recalled = c.recalled;
        // Stored without a preview, so the text expected below has to come from the recomputation
        // after the newer message is deleted.
        store->storeMessage(remaining, false, std::nullopt);
        const MessageRecord newest = stored(conv.convID, 20);
        store->deleteMessages({newest.msgID});
        EXPECT_EQ(store->fetchConversation(conv.convID)->lastPreview, c.preview);
    }
}

TEST_F(ChatStoreClearingTest, EqualTimesPreferTheLargerIdAndEmptyConversationsLoseTheirPreview)
{
    const ConversationRecord conv = conversation();
    MessageRecord low = message(conv.convID, 50, QStringLiteral("low"));
    MessageRecord high = message(conv.convID, 50, QStringLiteral("high"));
    // The ids are random, so they are swapped when needed to give the body "high" the larger one.
    // Both messages share time 50, which leaves the id to decide.
    if (high.msgID < low.msgID)
        std::swap(low.msgID, high.msgID);
    store->storeMessage(low, false, std::nullopt);
    store->storeMessage(high, false, std::nullopt);
    const MessageRecord newest = stored(conv.convID, 60);
    const ConversationRecord other = conversation();
    const MessageRecord only = stored(other.convID, 1);
    const ConversationRecord before = *store->fetchConversation(conv.convID);

    // One call covers two conversations and an id that does not exist, which is skipped.
    store->deleteMessages({newest.msgID, only.msgID, MessageID::random()});
    const ConversationRecord after = *store->fetchConversation(conv.convID);
    EXPECT_EQ(after.lastPreview, QStringLiteral("high"));
    // Only the preview is recomputed. Activity and unread count stay as they were, although the
    // newest message is gone.
    EXPECT_EQ(after.lastActivityAt, before.lastActivityAt);
    EXPECT_EQ(after.unreadCount, before.unreadCount);
    // Its single message was deleted, so there is nothing left to preview.
    EXPECT_EQ(store->fetchConversation(other.convID)->lastPreview, std::nullopt);
    EXPECT_EQ(count("message"), 2);
    EXPECT_NO_THROW(store->deleteMessages({}));
}

TEST_F(ChatStoreClearingTest, DeletingMoreIdsThanOneStatementBindsWorksInBatches)
{
    const ConversationRecord conv = conversation();
    // 40000 ids are too many to bind in one statement, so the store has to split them. The rows
    // are inserted directly to keep the setup apart from the store's own path.
    const std::vector<MessageID> ids = insertBareMessages(*rawConnection(), conv.convID, 40000, [](int i) { return i; });
    const MessageRecord survivor = stored(conv.convID, 100000, std::nullopt, QStringLiteral("survivor"));
    store->deleteMessages(ids);
    // A batch that was skipped or cut short would leave more than the survivor behind.
    EXPECT_EQ(count("message"), 1);
    EXPECT_EQ(store->fetchConversation(conv.convID)->lastPreview, QStringLiteral("survivor"));
}

} // namespace
} // namespace tessarin::test
