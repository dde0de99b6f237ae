/*
 * Drives a SearchModel over a scripted search function and a clock moved by hand, then runs one
 * search through the fixture's model and its store. A test types text, advances the clock past the
 * typing delay and polls with waitUntil() until the answer has come back from the thread pool. The
 * test thread and the search function share the counters, the failure flag and the gate, which
 * lets a test hold an answer back and change the query meanwhile.
 */
#include "Tessarin/Model/SearchModel.h"

#include "tests/model/ModelFixture.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QSemaphore>

#include <atomic>

namespace tessarin::test {
namespace {

using namespace std::chrono_literals;

// The body is what searched() compares and the id is what the tests pass to dropHit(); the other
// fields keep their defaults.
MessageRecord hit(const QString& body, const MessageID& id)
{
    MessageRecord message;
    message.msgID = id;
    message.body = body;
    return message;
}

// A search model over a scripted store search on a manual clock.
class SearchModelTest : public ::testing::Test {
protected:
    // The single hit carries the query text as its body, so a result shows which query produced
    // it. The count rises before the gate is taken: a test that sees queries == 1 knows that the
    // read has begun and is still held.
    SearchModelTest()
        : search([this](const QString& text, int limit) {
            ++queries;
            lastLimit = limit;
            // The pointer is not atomic, so the tests set or reset it only while no query is
            // running.
            if (gate)
                gate->acquire();
            if (fails)
                throw std::runtime_error("store closed");
            std::vector<MessageRecord> hits;
            hits.push_back(hit(text, hitID));
            return hits;
        }, clock)
    {
    }
    // Queries reach this object through the captured this, so they must end before the members go.
    // A query still held at the gate would block here for good; each held one needs its permit
    // first.
    ~SearchModelTest() override { QThreadPool::globalInstance()->waitForDone(); }

    // Most tests drop the returned task. The search goes on regardless, because a QCoro task
    // starts when called and is not cancelled with its handle.
    QCoro::Task<void> type(const QString& text)
    {
        search.setQuery(text);
        return search.search();
    }
    void advance(std::chrono::milliseconds by)
    {
        clock->advance(by);
        // Waking a sleeper can queue further events, so one round might leave the search halfway.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Requires an idle model as well as the text, so hits left over from an earlier search do not
    // pass for the new answer.
    bool searched(const QString& text) const
    {
        return !search.isSearching() && search.results().size() == 1 && search.results().front().body == text;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    const MessageID hitID = MessageID::random(); // of every hit
    std::atomic<int> queries = 0;
    std::atomic<int> lastLimit = 0;
    std::atomic<bool> fails = false;
    std::unique_ptr<QSemaphore> gate;
    // Declared last: it is built after everything its search function uses and destroyed before
    // it.
    SearchModel search;
};

TEST_F(SearchModelTest, FastTypingCostsOneQueryForTheWholeText)
{
    // The five keys fall at 0, 50, 100, 150 and 200 ms. The clock then moves 50 + 150 = 200 ms
    // past the last one, and one query in all shows that each key restarts the wait.
    const QString word = QStringLiteral("hello");
    for (int i = 1; i <= word.size(); ++i) {
        type(word.left(i));
        EXPECT_TRUE(search.isSearching());
        EXPECT_TRUE(search.results().empty());
        advance(50ms);
    }
    advance(150ms);
    ASSERT_TRUE(waitUntil([&] { return searched(word); }));
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(lastLimit, 100);
}

TEST_F(SearchModelTest, BlankQueriesAndClearingSearchNothing)
{
    type(QStringLiteral("abc"));
    advance(200ms);
    ASSERT_TRUE(waitUntil([&] { return searched(QStringLiteral("abc")); }));
    // runTask() waits for the end while the clock stands still, so a blank query has to finish
    // without sleeping.
    runTask(type(QStringLiteral(" \n\t ")));
    EXPECT_FALSE(search.isSearching());
    EXPECT_TRUE(search.results().empty());

    type(QStringLiteral("later"));
    search.clear();
    advance(200ms);
    // Still the one query for "abc": the cleared search woke up, if at all, without reading the
    // store.
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(search.query().isEmpty());
    EXPECT_FALSE(search.isSearching());
    EXPECT_EQ(clock->pendingSleeps(), 0u);
}

TEST_F(SearchModelTest, AnAnswerForAnOlderTextIsDropped)
{
    gate = std::make_unique<QSemaphore>();
    type(QStringLiteral("old"));
    advance(200ms);
    ASSERT_TRUE(waitUntil([&] { return queries == 1; }));
    type(QStringLiteral("new"));
    gate->release(); // the old answer arrives while the new search waits
    // Once the pool is idle the old answer has left its worker. Advancing by 0 ms then delivers it
    // without ending the wait of the new search.
    QThreadPool::globalInstance()->waitForDone();
    advance(0ms);
    EXPECT_TRUE(search.isSearching());
    EXPECT_TRUE(search.results().empty());
    // This permit is given ahead, so the second query passes the gate as soon as it starts.
    gate->release();
    advance(200ms);
    ASSERT_TRUE(waitUntil([&] { return searched(QStringLiteral("new")); }));

    // Surrounding white space of the same text still takes the answer.
    gate.reset();
    type(QStringLiteral("same"));
    advance(200ms);
    // No search() follows, so the answer has to come from the query begun for "same".
    search.setQuery(QStringLiteral(" same "));
    ASSERT_TRUE(waitUntil([&] { return searched(QStringLiteral("same")); }));
}

TEST_F(SearchModelTest, AFailingStoreEndsLikeNoHits)
{
    fails = true;
    type(QStringLiteral("abc"));
    advance(200ms);
    ASSERT_TRUE(waitUntil([&] { return !search.isSearching(); }));
    EXPECT_TRUE(search.results().empty());
}

// A recalled message leaves the hits shown, and those of a search whose store read came before
// the recall and whose answer comes after it.
TEST_F(SearchModelTest, ARecalledHitGoesAlsoFromTheAnswerOfASearchUnderWay)
{
    type(QStringLiteral("cake"));
    advance(200ms);
    ASSERT_TRUE(waitUntil([&] { return searched(QStringLiteral("cake")); }));
    search.dropHit(MessageID::random());
    EXPECT_TRUE(searched(QStringLiteral("cake"))) << "another message's recall changes nothing";
    search.dropHit(hitID);
    EXPECT_TRUE(search.results().empty());
    EXPECT_FALSE(search.isSearching());

    gate = std::make_unique<QSemaphore>();
    type(QStringLiteral("pie"));
    advance(200ms);
    // The search for "cake" was the first query; the second is now held at the gate, so the recall
    // lands in the middle of it.
    ASSERT_TRUE(waitUntil([&] { return queries == 2; }));
    search.dropHit(hitID);
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return !search.isSearching(); }));
    EXPECT_TRUE(search.results().empty());

    // The next search starts afresh.
    type(QStringLiteral("tart"));
    // The hit for "tart" has the id that was just dropped, so a drop must not outlast the search
    // it fell into.
    gate->release();
    advance(200ms);
    ASSERT_TRUE(waitUntil([&] { return searched(QStringLiteral("tart")); }));
}

class ModelSearchTest : public ModelFixture {};

TEST_F(ModelSearchTest, TheHundredNewestOfMoreHitsAreShown)
{
    makeModel();
    runTask(model->start());
    registerReady();
    const ConversationID conversation = ConversationID::random();
    model->store().saveConversation(ConversationRecord::make(conversation, ConversationKind::direct, UserID::random()));
    // Messages are one second apart, with bodies from "needle 0" to "needle 149". The hundred
    // newest, newest first, run from 149 down to 149 - 99 = 50.
    for (int i = 0; i < 150; ++i) {
        MessageRecord message;
        message.sentAt = 1'600'000'000'000 + i * 1000;
        message.msgID = MessageID::timeOrdered(QDateTime::fromMSecsSinceEpoch(message.sentAt, Qt::UTC));
        message.convID = conversation;
        message.senderUserID = UserID::random();
        message.senderDeviceID = DeviceID::random();
        message.envID = 1000 + i;
        message.kind = QStringLiteral("text");
        message.body = QStringLiteral("needle %1").arg(i);
        message.state = MessageState::delivered;
        model->store().storeMessage(message, true, message.body);
    }
    model->search().setQuery(QStringLiteral("needle"));
    model->search().search();
    clock->advance(200ms);
    ASSERT_TRUE(waitUntil([&] { return !model->search().isSearching(); }));
    ASSERT_EQ(model->search().results().size(), 100u);
    EXPECT_EQ(model->search().results().front().body, QStringLiteral("needle 149"));
    EXPECT_EQ(model->search().results().back().body, QStringLiteral("needle 50"));
}

} // namespace
} // namespace tessarin::test
