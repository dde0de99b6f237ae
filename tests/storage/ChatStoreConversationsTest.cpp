// The conversation list: save, flags, drafts, read state and its observation.
#include "tests/storage/StoreFixture.h"

#include "tests/support/RunTask.h"

namespace tessarin::test {
namespace {

using ConversationsTest = StoreFixture;

TEST_F(ConversationsTest, ReadWatermarkOnlyMovesForwardAndUnreadResets)
{
    ConversationRecord conv = conversation();
    conv.readWatermark = 9;
    conv.unreadCount = 4;
    store->saveConversation(conv);
    // 5 lies behind the stored 9, so the watermark stays, but the unread count still drops from 4
    // to 0.
    store->markConversationRead(conv.convID, 5);
    EXPECT_EQ(store->fetchConversation(conv.convID)->readWatermark, 9);
    EXPECT_EQ(store->fetchConversation(conv.convID)->unreadCount, 0);
    // 12 lies ahead of 9, so this time the watermark moves.
    store->markConversationRead(conv.convID, 12);
    EXPECT_EQ(store->fetchConversation(conv.convID)->readWatermark, 12);
}

TEST_F(ConversationsTest, DraftsPeersAndFlags)
{
    const ConversationRecord conv = conversation();
    // The rows run in order on one conversation, so each meets the draft before it: the empty
    // string has to remove "hi", and nullopt has to remove the two spaces. Blank text is kept as a
    // draft; an empty one is not.
    const struct {
        std::optional<QString> draft;
        std::optional<QString> stored;
    } drafts[] = {{QStringLiteral("hi"), QStringLiteral("hi")}, {QString(""), std::nullopt},
                  {QStringLiteral("  "), QStringLiteral("  ")}, {std::nullopt, std::nullopt}};
    for (const auto& c : drafts) {
        store->setConversationDraft(conv.convID, c.draft);
        EXPECT_EQ(store->fetchConversation(conv.convID)->draft, c.stored);
    }
    // Three separate updates of one row, read back together to show that none undoes another.
    store->setConversationPeer(conv.convID, std::nullopt);
    store->setConversationPinned(conv.convID, true);
    store->setConversationMuted(conv.convID, true);
    const ConversationRecord changed = *store->fetchConversation(conv.convID);
    EXPECT_EQ(changed.peerUserID, std::nullopt);
    EXPECT_TRUE(changed.pinned);
    EXPECT_TRUE(changed.muted);
    // Updates of a missing conversation are no error.
    store->setConversationMuted(ConversationID::random(), true);
    store->markConversationRead(ConversationID::random(), 3);
}

TEST_F(ConversationsTest, PinnedComeFirstThenNewestActivity)
{
    const ConversationRecord oldPinned = conversation(ConversationKind::group, 100);
    const ConversationRecord newer = conversation(ConversationKind::direct, 300);
    const ConversationRecord older = conversation(ConversationKind::direct, 200);
    // By activity alone the order would be 300, 200, 100. Pinning the oldest one shows that the
    // pin outranks time.
    store->setConversationPinned(oldPinned.convID, true);
    std::vector<ConversationID> order;
    for (const ConversationRecord& conv : store->fetchConversations())
        order.push_back(conv.convID);
    EXPECT_EQ(order, (std::vector<ConversationID>{oldPinned.convID, newer.convID, older.convID}));
}

TEST_F(ConversationsTest, SavingReplacesEveryFieldButKeepsTheClearWatermark)
{
    const ConversationRecord conv = conversation();
    // Writes past the store, with no WHERE because the table holds a single conversation. The
    // count of 3 and the preview 'p' give the save something to overwrite, and 40 is what it has
    // to leave alone.
    rawConnection()->execute("UPDATE conversation SET clearedThroughEnvID = 40, unreadCount = 3, lastPreview = 'p'");
    ConversationRecord replacement = conv;
    replacement.title = QStringLiteral("renamed");
    replacement.unreadCount = 0;
    // An absent value in the record has to clear the column, not mean "leave as it is".
    replacement.lastPreview.reset();
    store->saveConversation(replacement);
    EXPECT_EQ(store->fetchConversation(conv.convID), replacement);
    // A save that deleted the row and inserted it afresh, without carrying this column over, would
    // lose the 40.
    EXPECT_EQ(rawConnection()->fetchValue<qint64>("SELECT clearedThroughEnvID FROM conversation"), 40);
}

TEST_F(ConversationsTest, ObservationDeliversTheListAgainAfterEachCommit)
{
    const ConversationRecord conv = conversation();
    auto observation = store->observeConversations();
    // The first value is the list as it stands, delivered without any write after the observation
    // began.
    const auto first = runTask(observation->next(), std::chrono::seconds(5));
    ASSERT_TRUE(first.has_value());
    // Stops the test here if the list is empty, as front() on an empty vector is undefined.
    ASSERT_EQ(first->size(), 1u);
    EXPECT_FALSE(first->front().muted);

    // The write comes after the first value has been taken, so the second value can only stem from
    // this commit.
    store->setConversationMuted(conv.convID, true);
    const auto second = runTask(observation->next(), std::chrono::seconds(5));
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->front().muted);
}

} // namespace
} // namespace tessarin::test
