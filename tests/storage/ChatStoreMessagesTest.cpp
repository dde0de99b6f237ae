// Storing, paging, searching, recalling and sending messages; the outbox.
#include "tests/storage/StoreFixture.h"

#include "TessarinStorage/ChatStore/Records/RecordStatements.h"
#include "tests/support/RunTask.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace tessarin::test {
namespace {

// Exercises the message side of the store on one direct conversation that each test gets anew.
// Messages go in through the store's own calls or, where a test needs a special starting point,
// through a raw connection to the same file; the results are compared as whole records or as lists
// of bodies. Order matters in those lists, so they check sorting and limits along with the hits.
class MessagesTest : public StoreFixture {
protected:
    void SetUp() override
    {
        // The base class has to set up the store first, because conversation() writes into it.
        StoreFixture::SetUp();
        conv = conversation(ConversationKind::direct, 1000);
    }

    // Stores without raising the unread count and without a new preview, so tests of those two
    // call storeMessage themselves. The check inside catches a refused message at once; the
    // returned record carries the id for later calls.
    MessageRecord stored(qint64 sentAt, const std::optional<QString>& body = {})
    {
        MessageRecord record = message(conv.convID, sentAt, body);
        EXPECT_TRUE(store->storeMessage(record, false, std::nullopt));
        return record;
    }

    // A message without a body stays in the list as nullopt, so the positions still match those of
    // the messages.
    std::vector<std::optional<QString>> bodies(const std::vector<MessageRecord>& messages)
    {
        std::vector<std::optional<QString>> out;
        for (const MessageRecord& m : messages)
            out.push_back(m.body);
        return out;
    }

    // A search, the bodies it must find in order, and the limit it asks for.
    struct SearchCase {
        const char* query;
        std::vector<const char*> found;
        int limit = 100;
    };

    // Compares whole lists, so a missing hit, an extra one and a wrong order all fail. The query
    // and limit are printed because one test runs many cases through here.
    void expectSearches(const std::vector<SearchCase>& cases)
    {
        for (const SearchCase& c : cases) {
            std::vector<std::optional<QString>> expected;
            for (const char* body : c.found)
                expected.push_back(QString::fromUtf8(body));
            EXPECT_EQ(bodies(store->searchMessages(QString::fromUtf8(c.query), c.limit)), expected)
                << c.query << " limit " << c.limit;
        }
    }

    ConversationRecord conv;
};

TEST_F(MessagesTest, MessagesUpToTheClearWatermarkAreRefused)
{
    // Written by SQL to put the watermark at a known value; conv is the only conversation in this
    // test.
    rawConnection()->execute("UPDATE conversation SET clearedThroughEnvID = 7");
    MessageRecord old = message(conv.convID, 2000);
    old.envID = 7;
    // The watermark itself counts as cleared: envID 7 is refused with false, and 8 is the first to
    // be stored. The refused message must not touch the preview or the message count.
    EXPECT_FALSE(store->storeMessage(old, true, QStringLiteral("old")));
    MessageRecord fresh = message(conv.convID, 2000);
    fresh.envID = 8;
    EXPECT_TRUE(store->storeMessage(fresh, true, QStringLiteral("new")));
    EXPECT_EQ(store->counts().messages, 1);
    EXPECT_EQ(store->fetchConversation(conv.convID)->lastPreview, QStringLiteral("new"));
}

TEST_F(MessagesTest, StoringAgainUpdatesInPlaceKeepingAttachmentsAndReindexingText)
{
    MessageRecord msg = message(conv.convID, 2000, QStringLiteral("first version"));
    ASSERT_TRUE(store->storeMessage(msg, true, QStringLiteral("p1")));
    const AttachmentRecord file = attachment(msg);
    store->saveAttachment(file);

    // The msgID stays the same, so the second call meets the existing row. Deleting and inserting
    // it again could take the attachment along through a foreign key cascade; the row has to be
    // updated where it is.
    msg.body = QStringLiteral("second version");
    msg.state = MessageState::sent;
    ASSERT_TRUE(store->storeMessage(msg, true, std::nullopt));

    EXPECT_EQ(store->fetchMessage(msg.msgID), msg);
    EXPECT_EQ(store->counts().messages, 1);
    // The count goes up with every call that passes true, even for a message already stored: two
    // calls, two unread. Whether a message counts as new is the caller's decision.
    EXPECT_EQ(store->fetchConversation(conv.convID)->unreadCount, 2);
    EXPECT_EQ(store->counts(), (ChatStore::Counts{1, 1, 0, 0, 2}));
    // The second call passed no preview, which leaves the old one in place and does not clear it.
    EXPECT_EQ(store->fetchConversation(conv.convID)->lastPreview, QStringLiteral("p1"));
    EXPECT_EQ(store->fetchAttachment(file.blobID), file);
    // The old words must leave the full-text index as the new ones enter it, or the message would
    // be found by text it no longer has.
    EXPECT_TRUE(store->searchMessages(QStringLiteral("first"), 10).empty());
    EXPECT_EQ(store->searchMessages(QStringLiteral("second"), 10).size(), 1u);
}

TEST_F(MessagesTest, ActivityTimeNeverMovesBackwards)
{
    stored(5000);
    // Arrives later but was sent earlier: the activity time takes the larger value, 5000.
    stored(3000);
    EXPECT_EQ(store->fetchConversation(conv.convID)->lastActivityAt, 5000);
}

TEST_F(MessagesTest, PagingIsNewestFirstAndExcludesTheBoundaryTime)
{
    const MessageRecord a = stored(100, QStringLiteral("a"));
    const MessageRecord b = stored(200, QStringLiteral("b"));
    const MessageRecord c = stored(200, QStringLiteral("c"));
    const MessageRecord d = stored(300, QStringLiteral("d"));
    // b and c share the time 200, and the test doesn't know which has the smaller id. Sorting the
    // pair first gives the tie a fixed order to compare with; the result refers to b and c
    // themselves, which outlive it.
    const auto [first200, second200] = std::minmax(b, c, [](const auto& x, const auto& y) { return x.msgID < y.msgID; });

    // Newest first, and at equal times the larger msgID first. The limit of 3 cuts off a, the
    // oldest of the four.
    EXPECT_EQ(store->fetchMessagesBefore(conv.convID, std::nullopt, 3),
              (std::vector<MessageRecord>{d, second200, first200}));
    // The boundary is exclusive: both messages at 200 are left out, and only the one at 100
    // remains.
    EXPECT_EQ(store->fetchMessagesBefore(conv.convID, 200, 10), (std::vector<MessageRecord>{a}));
    // SQLite reads a negative LIMIT as no limit, so the store has to turn it into an empty page.
    EXPECT_TRUE(store->fetchMessagesBefore(conv.convID, 200, -1).empty());
    EXPECT_TRUE(store->fetchMessagesBefore(ConversationID::random(), std::nullopt, 10).empty());
}

TEST_F(MessagesTest, LatestMessagesObservationIsOldestFirstAndFollowsCommits)
{
    stored(100, QStringLiteral("a"));
    stored(200, QStringLiteral("b"));
    stored(300, QStringLiteral("c"));
    auto observation = store->observeLatestMessages(conv.convID, 2);
    // The first value is the current state and needs no write to appear. The timeout turns a value
    // that never comes into a failure.
    auto value = runTask(observation->next(), std::chrono::seconds(5));
    ASSERT_TRUE(value.has_value());
    // The limit picks the two newest, then the order is turned round: b before c, although paging
    // would give c first.
    EXPECT_EQ(bodies(*value), (std::vector<std::optional<QString>>{QStringLiteral("b"), QStringLiteral("c")}));

    // The commit moves the window of two by one: b drops out at the front and d joins at the end.
    stored(400, QStringLiteral("d"));
    value = runTask(observation->next(), std::chrono::seconds(5));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(bodies(*value), (std::vector<std::optional<QString>>{QStringLiteral("c"), QStringLiteral("d")}));
}

TEST_F(MessagesTest, SearchFindsTheTextAsTypedAndNeverFindsRecalledMessages)
{
    // All share the time 1000, so the order among them is not settled. The cases below are
    // therefore chosen to have one hit at most.
    for (const char* body : {"a%b", "abc", "50% off", "x_y", "xy", "back\\slash", "明天下午开会", "HELLO world",
                             "B-50 已到", "P-150 延误", "B 50 航班", "my e-mail box", "C++ 入门", "wow!!! yes",
                             "say \"hi\" now", "this OR that", "col:x* star", "NEAR(a b)"})
        stored(1000, QString::fromUtf8(body));
    // One recalled text for each way of searching: "secret" is long enough for full text, while
    // "q%" has two characters and takes the short route.
    const MessageRecord recalled = stored(1000, QStringLiteral("secret plan"));
    const MessageRecord recalledShort = stored(1000, QStringLiteral("q%"));
    // Recalled after being stored, so both texts were searchable before and have to disappear
    // again.
    store->recallMessage(recalled.msgID);
    store->recallMessage(recalledShort.msgID);

    // Blanks around the query are cut off, which makes the first case empty and finds nothing; "
    // 50% " becomes the three characters "50%". Blanks inside count, so two of them between hello
    // and world do not match one.
    expectSearches({
        {"   ", {}},
        {"a%", {"a%b"}},             // LIKE: the two characters, not "starts with a"
        {"_", {"x_y"}},
        {"\\", {"back\\slash"}},
        {" 50% ", {"50% off"}},      // three characters: full text, the percent sign kept
        {"off", {"50% off"}},
        {"hello", {"HELLO world"}},  // ASCII folds to lower case
        {"下午开", {"明天下午开会"}},
        {"B-50", {"B-50 已到"}},      // punctuation kept: not "B 50"
        {"b-50", {"B-50 已到"}},
        {"P-150", {"P-150 延误"}},
        {"-150", {"P-150 延误"}},
        {"e-mail", {"my e-mail box"}},
        {"C++", {"C++ 入门"}},
        {"!!!", {"wow!!! yes"}},
        {"\"hi\"", {"say \"hi\" now"}},   // quotes are text, no syntax error
        {"y \"h", {"say \"hi\" now"}},
        {"\"hi", {"say \"hi\" now"}},
        {"OR that", {"this OR that"}},  // operators, column filters, stars and NEAR are text
        {"this OR", {"this OR that"}},
        {"col:x*", {"col:x* star"}},
        {"NEAR(a", {"NEAR(a b)"}},
        {"x* s", {"col:x* star"}},
        {"hello  world", {}},        // spaces inside are kept too
        {"secret", {}},
        {"q%", {}},
    });
}

TEST_F(MessagesTest, SearchReturnsNewestFirstUpToTheLimit)
{
    // Stored out of time order and over two conversations, so neither insertion order nor the
    // conversation decides the order of the hits.
    const ConversationRecord other = conversation(ConversationKind::direct, 1000);
    // The entry without a body makes sure that a NULL text neither matches nor disturbs the
    // search.
    for (const auto& [sentAt, body] : std::vector<std::pair<qint64, const char*>>{
             {100, "report one"}, {500, "B-50 到港"}, {300, "report three"}, {700, "消息 B-50"}, {600, "9 号"},
             {400, "99 分"}, {800, "a9b"}, {50, nullptr}})
        stored(sentAt, body ? std::optional(QString::fromUtf8(body)) : std::nullopt);
    // Time 200 lies between "report one" at 100 and "report three" at 300, so the right order has
    // to mix the two conversations.
    ASSERT_TRUE(store->storeMessage(message(other.convID, 200, QStringLiteral("report two")), false, std::nullopt));
    // Contains "99" and is the newest of all, so it would head the list if recalled messages were
    // let through.
    const MessageRecord recalled = stored(900, QStringLiteral("99 撤回"));
    store->recallMessage(recalled.msgID);

    // In the first case the hits lie at 800, 600 and 400, which is their order in the result. With
    // limit 2 the one at 400 is dropped, so the limit must be applied after sorting.
    expectSearches({
        {"9", {"a9b", "9 号", "99 分"}}, // one character: substring, recalled left out
        {"9", {"a9b", "9 号"}, 2},
        {"99", {"99 分"}},
        {"B-", {"消息 B-50", "B-50 到港"}}, // two characters with punctuation
        {"b-", {"消息 B-50", "B-50 到港"}}, // ASCII letters match either case
        {"B-50", {"消息 B-50", "B-50 到港"}}, // full text
        {"report", {"report three", "report two", "report one"}},
        {"report", {"report three", "report two"}, 2},
        {"号", {"9 号"}},
        {"天气", {}},
    });
}

TEST_F(MessagesTest, ShortSearchFindsTheSameHitsWhetherTheNewestMessagesHoldEnoughOrNot)
{
    // Short texts are looked for among the newest 20,000 messages first, and only then in all.
    // Here the 20,000th newest shares its time with the next one, and one hit is older than both.
    {
        // One transaction around some 20,000 inserts: committing each row by itself would make the
        // test very slow.
        auto db = rawConnection();
        db->execute("BEGIN IMMEDIATE");
        // Writes the record directly, past storeMessage, so neither the conversation row nor its
        // activity time changes.
        const auto add = [&](qint64 sentAt, const char* body) {
            insertRecord(*db, message(conv.convID, sentAt, QString::fromUtf8(body)));
        };
        add(30'000, "new 9 a");
        add(25'000, "new 9 b");
        // Adds 19,997 rows, one per time from 1001 to 20,997. With the two above that makes
        // 19,999, so the next newest row is the 20,000th; changing either bound moves the edge and
        // the test loses its point.
        for (qint64 sentAt = 1001; sentAt <= 20'997; ++sentAt)
            add(sentAt, "filler");
        // These two hold places 20,000 and 20,001 at the same time, 500. Cutting off by place
        // could lose "edge 9"; cutting off by time takes both in. "old 9" at 100 lies outside
        // either way.
        add(500, "edge 9");
        add(500, "edge x");
        add(100, "old 9");
        db->execute("COMMIT");
    }
    // The newest row of all, but recalled: it must not be found, nor take up one of the 20,000
    // places.
    const MessageRecord recalled = stored(40'000, QStringLiteral("9 recalled"));
    store->recallMessage(recalled.msgID);

    // With limit 3 the newest messages hold enough hits. Limit 4 and the default need "old 9" too,
    // so the search has to go on past them without listing a hit twice. "ol" has its only hit
    // beyond the edge, and limit 0 must give nothing.
    const std::vector<SearchCase> cases = {
        {"9", {"new 9 a", "new 9 b", "edge 9"}, 3}, // all among the newest
        {"9", {"new 9 a", "new 9 b", "edge 9", "old 9"}, 4},
        {"9", {"new 9 a", "new 9 b", "edge 9", "old 9"}},
        {"ol", {"old 9"}},
        {"9", {}, 0},
    };
    expectSearches(cases);
    // The same through the scan, as while the messages of an upgraded file are still being indexed.
    rawConnection()->execute("UPDATE messageShortTextFloor SET floor = (SELECT MAX(rowid) + 1 FROM message)");
    // A floor above the highest rowid makes the store regard its short-text index as incomplete.
    // Without this check the second run could take the same path as the first and prove nothing
    // new.
    ASSERT_FALSE(store->isShortTextSearchIndexed());
    expectSearches(cases);
}

TEST_F(MessagesTest, StateChangesNeverDowngradeAcceptedMessages)
{
    // The first two rows may end as failed, the last two must stay as they are, because the
    // message has already been accepted.
    const struct {
        MessageState from;
        MessageState afterFailure;
    } cases[] = {{MessageState::pending, MessageState::failed},
                 {MessageState::failed, MessageState::failed},
                 {MessageState::sent, MessageState::sent},
                 {MessageState::delivered, MessageState::delivered}};
    for (const auto& c : cases) {
        MessageRecord msg = message(conv.convID, 1000);
        msg.state = c.from;
        store->storeMessage(msg, false, std::nullopt);
        store->markMessageFailed(msg.msgID);
        EXPECT_EQ(store->fetchMessage(msg.msgID)->state, c.afterFailure) << int(c.from);
    }
    MessageRecord failed = message(conv.convID, 1000);
    failed.state = MessageState::failed;
    store->storeMessage(failed, false, std::nullopt);
    // The other direction is open: a message already marked failed becomes sent when its
    // acceptance arrives late, and takes over the envID that came with it.
    store->markMessageSent(failed.msgID, 77);
    EXPECT_EQ(store->fetchMessage(failed.msgID)->state, MessageState::sent);
    EXPECT_EQ(store->fetchMessage(failed.msgID)->envID, 77);
    store->markMessageSent(MessageID::random(), 1); // no such message: no error
}

TEST_F(MessagesTest, RecallChangesThePreviewOnlyForTheNewestMessage)
{
    const MessageRecord older = stored(100, QStringLiteral("older"));
    const MessageRecord newest = stored(200, QStringLiteral("newest"));
    store->setConversationDraft(conv.convID, std::nullopt);
    // stored() passes no preview, so the conversation gets the one that belongs to the newest
    // message by SQL.
    rawConnection()->execute("UPDATE conversation SET lastPreview = 'newest'");

    // An older message loses its body and payload, but the preview shows another message and
    // stays.
    store->recallMessage(older.msgID);
    EXPECT_EQ(store->fetchConversation(conv.convID)->lastPreview, QStringLiteral("newest"));
    const MessageRecord recalled = *store->fetchMessage(older.msgID);
    EXPECT_TRUE(recalled.recalled);
    EXPECT_EQ(recalled.body, std::nullopt);
    EXPECT_EQ(recalled.payload, std::nullopt);

    // Here the preview still shows the recalled text, so it has to be replaced by the notice that
    // a message was recalled.
    store->recallMessage(newest.msgID);
    EXPECT_EQ(store->fetchConversation(conv.convID)->lastPreview, QStringLiteral("撤回了一条消息"));
}

TEST_F(MessagesTest, OutboxIsWorkedOffOldestFirstAndCountsFailedAttempts)
{
    // Saved from 60 down to 1, so returning the rows in insertion order would fail. The ids have
    // no message behind them: saveOutbox takes such rows, while enqueueOutbox refuses them.
    for (int i = 60; i > 0; --i)
        store->saveOutbox(OutboxRecord{MessageID::random(), conv.convID, "env", 0, i, std::nullopt, std::nullopt});
    const std::vector<OutboxRecord> batch = store->fetchOutbox(50);
    ASSERT_EQ(batch.size(), 50u);
    // Fifty of sixty, the smallest creation times first: 1 to 50.
    EXPECT_EQ(batch.front().createdAt, 1);
    EXPECT_EQ(batch.back().createdAt, 50);

    // The lambda runs at once, which lets the message be filled in step by step and still be const
    // afterwards.
    const MessageRecord pending = [&] {
        MessageRecord m = message(conv.convID, 1000);
        m.state = MessageState::pending;
        m.outgoing = true;
        store->storeMessage(m, false, std::nullopt);
        return m;
    }();
    // Creation time 0 puts the row before the sixty others, so fetchOutbox(1) returns exactly this
    // one from here on.
    store->saveOutbox(OutboxRecord{pending.msgID, conv.convID, "sealed", 0, 0, std::nullopt, std::nullopt});
    // Each report adds one to the attempts and overwrites time and error. After the two calls the
    // row holds 2, 20 and "offline", and nothing of the first report but its count.
    store->recordSendFailure(pending.msgID, QStringLiteral("timeout"), QDateTime::fromMSecsSinceEpoch(10, Qt::UTC));
    store->recordSendFailure(pending.msgID, QStringLiteral("offline"), QDateTime::fromMSecsSinceEpoch(20, Qt::UTC));
    const OutboxRecord entry = store->fetchOutbox(1).front();
    EXPECT_EQ(entry.msgID, pending.msgID);
    EXPECT_EQ(entry.attempts, 2);
    EXPECT_EQ(entry.lastAttemptAt, 20);
    EXPECT_EQ(entry.lastError, QStringLiteral("offline"));
    // The failure also reaches the message row, so one call changes both tables.
    EXPECT_EQ(store->fetchMessage(pending.msgID)->state, MessageState::failed);

    // Saving again replaces the row, attempts included; deleting twice is no error.
    store->saveOutbox(OutboxRecord{pending.msgID, conv.convID, "sealed", 0, 0, std::nullopt, std::nullopt});
    EXPECT_EQ(store->fetchOutbox(1).front().attempts, 0);
    store->deleteOutbox(pending.msgID);
    store->deleteOutbox(pending.msgID);
    // Sixty-one rows less the deleted one. The second delete must not have removed another.
    EXPECT_EQ(store->counts().pendingOutbox, 60);

    // A message without an outbox row still gets the guarded state change.
    MessageRecord lone = message(conv.convID, 1000);
    lone.state = MessageState::pending;
    store->storeMessage(lone, false, std::nullopt);
    // No outbox row matches, so there is no attempt to count, but the pending message must still
    // become failed.
    store->recordSendFailure(lone.msgID, QStringLiteral("x"), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(store->fetchMessage(lone.msgID)->state, MessageState::failed);
}

// Four writers store messages while a reader compares the totals of the store. Each write adds a
// message and one unread in the same transaction, so the two totals may differ only if a reader
// sees half of one.
TEST_F(MessagesTest, ConcurrentWritersAndReadersSeeWholeTransactions)
{
    constexpr int kWriters = 4;
    constexpr int kEach = 40;
    std::atomic<bool> inconsistent = false;
    std::atomic<int> writersDone = 0;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        // w is captured by value because the loop goes on changing it while the thread runs. The
        // captures by reference hold because the threads are joined before the function ends.
        threads.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i)
                store->storeMessage(message(conv.convID, 2000 + w * kEach + i), true, std::nullopt);
            ++writersDone;
        });
    }
    // Every snapshot a reader sees pairs each stored message with its unread increment.
    threads.emplace_back([&] {
        while (writersDone < kWriters) {
            // Both totals must come from one snapshot. Read separately, a commit in between could
            // give 10 messages and 11 unread without any fault in the writers.
            const ChatStore::Counts totals = store->counts();
            if (totals.messages != totals.totalUnread)
                inconsistent = true;
        }
    });
    // Joined before the checks, so the results are final, and before the vector goes away:
    // destroying a thread that is still joinable ends the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(inconsistent);
    // 4 times 40 is 160 in both places; a lower unread count would mean that two writers had read
    // the same old value.
    EXPECT_EQ(store->counts().messages, kWriters * kEach);
    EXPECT_EQ(store->fetchConversation(conv.convID)->unreadCount, kWriters * kEach);
}

} // namespace
} // namespace tessarin::test
