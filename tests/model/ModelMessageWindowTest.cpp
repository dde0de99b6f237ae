/*
 * Checks which slice of a conversation the model holds in memory while messages are paged,
 * located, read, cleared and received. The fixture stores 300 messages whose bodies are their own
 * numbers, so a test can state the expected window as a range such as 200 to 299. Selection,
 * paging and store changes take effect asynchronously, so the tests start an operation, wait for
 * the loading flag to fall and then compare the window, its counts and the store. The last test
 * follows the same window through the Qt list models.
 */
#include "tests/model/ModelFixture.h"

#include "Tessarin/Model/ConversationListModel.h"
#include "Tessarin/Model/MessageListModel.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QSignalSpy>

namespace tessarin::test {
namespace {

class MessageWindowTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        conversationID = ConversationID::random();
        // The conversation is saved before its messages, which refer to it by conversationID.
        model->store().saveConversation(ConversationRecord::make(conversationID, ConversationKind::direct, peer));
        // 300 received messages, a second apart, the newest unread.
        for (int i = 0; i < 300; ++i)
            storeMessage(i);
    }

    // Time, message ID and envelope number all grow with i, so ordering by any of them gives the
    // same sequence. Message 299, for example, has envID 1299 and is sent 299 seconds after
    // message 0.
    void storeMessage(int i)
    {
        MessageRecord message;
        message.sentAt = 1'600'000'000'000 + i * 1000;
        message.msgID = MessageID::timeOrdered(QDateTime::fromMSecsSinceEpoch(message.sentAt, Qt::UTC));
        message.convID = conversationID;
        message.senderUserID = peer;
        message.senderDeviceID = DeviceID::random();
        message.envID = 1000 + i;
        message.kind = QStringLiteral("text");
        message.body = QString::number(i);
        message.state = MessageState::delivered;
        model->store().storeMessage(message, true, message.body);
        // Index and body agree: stored[150] is the message with body "150". A test that needs a
        // full record takes it from here.
        stored.push_back(message);
    }
    // The bodies of the window, which must be consecutive numbers from first to last.
    bool windowIs(int first, int last) const
    {
        // The size is compared first, so the indexing in the loop stays in range. windowIs(101,
        // 300) wants 200 messages with "101" at index 0.
        const auto& messages = model->messages();
        if (int(messages.size()) != last - first + 1)
            return false;
        for (int i = first; i <= last; ++i) {
            if (messages[size_t(i - first)].body != QString::number(i))
                return false;
        }
        return true;
    }

    void select()
    {
        // Waits for a non-empty window as well as a lowered flag, since an idle model with nothing
        // loaded would satisfy the flag alone. The conversation must therefore hold at least one
        // message.
        model->setSelectedConversation(conversationID);
        ASSERT_TRUE(waitUntil([&] { return !model->isLoadingMessagePage() && !model->messages().empty(); }));
    }
    void waitLoaded() { ASSERT_TRUE(waitUntil([&] { return !model->isLoadingMessagePage(); })); }
    // Both helpers dereference the end of the window and its optional body, so they may be called
    // only on a non-empty window of text messages.
    QString firstBody() const { return *model->messages().front().body; }
    QString lastBody() const { return *model->messages().back().body; }

    UserID peer = UserID::random();
    ConversationID conversationID;
    std::vector<MessageRecord> stored;
};

TEST_F(MessageWindowTest, NewestHundredThenPagesOfAHundredOlder)
{
    select();
    EXPECT_EQ(model->messages().size(), 100u);
    EXPECT_EQ(firstBody(), QStringLiteral("200"));
    EXPECT_EQ(lastBody(), QStringLiteral("299"));
    EXPECT_TRUE(model->hasOlderMessages());
    EXPECT_FALSE(model->hasNewerMessages());

    model->loadMoreMessages(true);
    EXPECT_TRUE(model->isLoadingMessagePage());
    model->loadMoreMessages(true); // ignored while a load is in flight
    waitLoaded();
    // 200 and not 300: the second call, made during the load, was dropped and not queued.
    EXPECT_EQ(model->latestMessageCount(), 200);
    EXPECT_EQ(model->messages().size(), 200u);
    model->loadMoreMessages(false); // nothing newer
    EXPECT_EQ(model->latestMessageCount(), 200);
    model->loadMoreMessages(true);
    waitLoaded();
    // The count now equals the number of stored messages, so nothing older is left.
    EXPECT_EQ(model->latestMessageCount(), 300);
    EXPECT_EQ(model->messages().size(), 300u);
    EXPECT_FALSE(model->hasOlderMessages());
}

// A page reads only the messages beyond the held window (the window's observation is kept, so
// nothing reads the whole window again); the next change reads it whole with the grown count.
TEST_F(MessageWindowTest, APageJoinsTheHeldWindowAndTheNextChangeReadsItWhole)
{
    select();
    // The handle is taken before paging and compared afterwards; an equal handle means that the
    // page did not restart the pump.
    const TaskHandle pump = model->messagePump();
    model->loadMoreMessages(true);
    waitLoaded();
    EXPECT_EQ(model->messagePump(), pump);
    EXPECT_TRUE(windowIs(100, 299));
    EXPECT_TRUE(model->hasOlderMessages());

    storeMessage(300);
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadingMessagePage() && lastBody() == QStringLiteral("300"); }));
    // The count stays at 200 when a message arrives, so the window slides: of 0 to 300 the newest
    // 200 are 101 to 300, and message 100 drops out.
    EXPECT_TRUE(windowIs(101, 300));
    EXPECT_EQ(model->latestMessageCount(), 200);

    model->loadMoreMessages(true);
    waitLoaded();
    // The count grows to 300 while 301 messages are stored, which leaves message 0 outside. The
    // next page brings in just that one.
    EXPECT_TRUE(windowIs(1, 300));
    EXPECT_TRUE(model->hasOlderMessages());
    model->loadMoreMessages(true);
    waitLoaded();
    EXPECT_TRUE(windowIs(0, 300));
    EXPECT_FALSE(model->hasOlderMessages());
}

// Whether the page or the change is read first, the window ends as the newest 200, each once.
TEST_F(MessageWindowTest, AMessageArrivingWhileAPageLoadsEndsInTheExactWindow)
{
    select();
    model->loadMoreMessages(true);
    // Stored without waiting for the page, so that the page load and the change notice overlap.
    storeMessage(300);
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadingMessagePage() && lastBody() == QStringLiteral("300"); }));
    EXPECT_TRUE(windowIs(101, 300));
    EXPECT_TRUE(model->hasOlderMessages());
}

TEST_F(MessageWindowTest, LocatedMessageCentresTheWindowAndIsHighlighted)
{
    ASSERT_TRUE(waitUntil([&] { return !model->conversations().empty(); }));
    EXPECT_TRUE(runTask(model->locateMessage(stored[150])));
    waitLoaded();
    ASSERT_TRUE(waitUntil([&] { return model->highlightedMessage().has_value(); }));
    EXPECT_EQ(model->selectedConversation(), conversationID);
    // 50 messages before the anchor, the anchor itself and 50 after it: 150 - 50 = 100 up to 150 +
    // 50 = 200.
    EXPECT_EQ(model->messages().size(), 101u);
    EXPECT_EQ(firstBody(), QStringLiteral("100"));
    EXPECT_EQ(lastBody(), QStringLiteral("200"));
    EXPECT_EQ(model->highlightedMessage(), stored[150].msgID);
    EXPECT_FALSE(model->pendingHistoryHighlight());
    EXPECT_EQ(model->chatNavigationRequest(), 1);

    model->loadMoreMessages(false);
    waitLoaded();
    // The count grows by a page of 100 even though only 149 messages, 151 to 299, follow the
    // anchor. The window ends at the last one stored.
    EXPECT_EQ(model->followingMessageCount(), 150);
    EXPECT_EQ(model->precedingMessageCount(), 50);
    EXPECT_TRUE(windowIs(100, 299));
    EXPECT_FALSE(model->hasNewerMessages());
    model->loadMoreMessages(true);
    waitLoaded();
    // 50 + 100 = 150 preceding messages reach exactly from the anchor back to message 0.
    EXPECT_EQ(model->precedingMessageCount(), 150);
    EXPECT_TRUE(windowIs(0, 299));
    EXPECT_FALSE(model->hasOlderMessages());

    model->returnToLatestMessages();
    waitLoaded();
    EXPECT_FALSE(model->historyAnchor());
    // Leaving the history resets the grown count to its starting value and drops the anchor, so
    // the window is again the newest hundred.
    EXPECT_EQ(model->followingMessageCount(), 50);
    EXPECT_EQ(model->messages().size(), 100u);
    EXPECT_EQ(lastBody(), QStringLiteral("299"));
}

TEST_F(MessageWindowTest, MarkingReadStoresTheHighestEnvelopeAndClearsNotifications)
{
    select();
    model->setVisibleConversation(conversationID);
    runTask(model->markConversationRead());
    EXPECT_EQ(model->store().fetchConversation(conversationID)->unreadCount, 0);
    // The envelope number of the newest message: 1000 + 299.
    EXPECT_EQ(model->store().fetchConversation(conversationID)->readWatermark, 1299);
    EXPECT_EQ(notifications->removed, QStringList{conversationID.hex()});
    // The store was read directly above; the model's own list catches up later, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return model->conversations().front().unreadCount == 0; }));
    EXPECT_EQ(notifications->badges.last(), 0);
}

TEST_F(MessageWindowTest, NothingIsMarkedReadWhileTheApplicationIsInactive)
{
    select();
    model->setVisibleConversation(conversationID);
    model->setApplicationActive(false);
    runTask(model->markConversationRead());
    EXPECT_EQ(model->store().fetchConversation(conversationID)->unreadCount, 300);
    EXPECT_TRUE(notifications->removed.isEmpty());

    // Becoming active marks the conversation on screen read.
    model->scenePhaseChanged(true);
    // The marking runs in the background after the phase change, with no task here to run to its
    // end, so the store is polled.
    ASSERT_TRUE(waitUntil([&] { return model->store().fetchConversation(conversationID)->unreadCount == 0; }));
}

TEST_F(MessageWindowTest, SwitchingSelectionDropsTheOldWindow)
{
    const ConversationID other = ConversationID::random();
    model->store().saveConversation(ConversationRecord::make(other, ConversationKind::direct, UserID::random()));
    model->setSelectedConversation(conversationID);
    // The selection changes without waiting for the first load. A late result of that load must
    // not land in the window of the other conversation, which has no messages.
    model->setSelectedConversation(other);
    waitLoaded();
    EXPECT_TRUE(model->messages().empty());
    // Without a selection the window, the flag and the count are checked at once, with no wait.
    // The count is back at one page.
    model->setSelectedConversation(std::nullopt);
    EXPECT_TRUE(model->messages().empty());
    EXPECT_FALSE(model->isLoadingMessagePage());
    EXPECT_EQ(model->latestMessageCount(), 100);
}

TEST_F(MessageWindowTest, ClearingTheOpenConversationEmptiesItsWindow)
{
    select();
    EXPECT_TRUE(runTask(model->clearConversationHistory(conversationID)));
    ASSERT_TRUE(waitUntil([&] { return model->messages().empty() && !model->isLoadingMessagePage(); }));
    EXPECT_EQ(notifications->removed, QStringList{conversationID.hex()});
    // The conversation itself survives the clearing; its unread count and its preview go.
    const auto conversation = model->store().fetchConversation(conversationID);
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->unreadCount, 0);
    EXPECT_FALSE(conversation->lastPreview);
}

TEST_F(MessageWindowTest, ListModelsFollowTheModel)
{
    ConversationListModel conversations(*model);
    ASSERT_TRUE(waitUntil([&] {
        return conversations.rowCount() == 1
            && conversations.data(conversations.index(0), ConversationListModel::UnreadCountRole).toLongLong() == 300;
    }));
    // No name is stored for the peer in this setup, so the title falls back to the short ID.
    EXPECT_EQ(conversations.data(conversations.index(0), ConversationListModel::TitleRole).toString(), peer.shortHex());

    // Built before the selection, so its rows have to come from following the model and not from a
    // window that was already filled.
    MessageListModel messages(*model);
    select();
    EXPECT_EQ(messages.rowCount(), 100);
    // Rows run from oldest to newest, so row 99 is the bottom one.
    EXPECT_EQ(messages.data(messages.index(99)).toString(), QStringLiteral("299"));

    // Older messages arrive as rows inserted at the top; the rows in view stay.
    QSignalSpy inserted(&messages, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&messages, &QAbstractItemModel::modelReset);
    model->loadMoreMessages(true);
    waitLoaded();
    ASSERT_EQ(inserted.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. One signal for rows 0 to
    // 99 covers the page of 100, and no reset means that a view can keep its position.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 99);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(messages.data(messages.index(0)).toString(), QStringLiteral("100"));
}

} // namespace
} // namespace tessarin::test
