/*
 * Tests the reading ahead of pages against a fake server and a clock that the tests move by hand.
 * FakeFeed logs each fetch in asked, with whether it saw a stop request and whether it ended, and
 * readAhead() ties its fetch and clock to the object under test. A test starts a page, then takes
 * it or leaves it, and calls settle() so that the fetches have ended before it reads their flags.
 * The feed has to outlive both the read-ahead and its fetches, since they reach it through a plain
 * pointer.
 */
#include "TessarinKit/Moments/MomentPageReadAhead.h"

#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tessarin {
namespace {

using test::runTask;

// A server whose pages arrive on a later turn of the event loop, as replies do. Page
// (before, limit) holds `limit` posts just older than `before`.
struct FakeFeed {
    // Added when a fetch begins, with both flags false; fetch() fills them in one turn later.
    struct Asked {
        qint64 before;
        qint64 limit;
        bool stopped = false;
        bool ended = false;
    };
    std::vector<Asked> asked;
    bool failing = false;
    // The clock given to the read-ahead, in milliseconds; a test adds to it to make a page older.
    qint64 now = 1000;
    // No post at this time or older.
    qint64 oldest = 0;

    // Counts down from before - 1. Page (5000, 20) holds the times 4999 to 4980, so 4980 is the
    // cursor of the page after it. With oldest at 4990 it ends at 4991 and has nine posts, a short
    // page.
    static QList<MomentPostDTO> page(qint64 before, qint64 limit, qint64 oldest = 0)
    {
        QList<MomentPostDTO> posts;
        for (qint64 i = 1; i <= limit && before - i > oldest; ++i)
            posts.append({QStringLiteral("post-%1").arg(before - i), QStringLiteral("author"), 0, {}, {}, {}, before - i});
        return posts;
    }

    QCoro::Task<FetchedMomentPage> fetch(qint64 before, qint64 limit, std::stop_token stop)
    {
        // An index and not a reference, because another fetch may begin during the wait and make
        // the vector move its entries.
        const std::size_t index = asked.size();
        asked.push_back({before, limit});
        co_await nextEventLoopTurn();
        // Both flags are set before anything is thrown. Without ended on the failing paths,
        // settle() would loop for ever.
        asked[index].stopped = stop.stop_requested();
        asked[index].ended = true;
        if (stop.stop_requested())
            throw OperationCancelled();
        if (failing)
            throw std::runtime_error("refused");
        FetchedMomentPage fetched;
        fetched.posts = page(before, limit, oldest);
        co_return fetched;
    }

    std::unique_ptr<MomentPageReadAhead> readAhead(int depth = 1)
    {
        return std::make_unique<MomentPageReadAhead>(
            [this](qint64 before, qint64 limit, std::stop_token stop) { return fetch(before, limit, std::move(stop)); },
            [this] { return now; }, depth);
    }

    std::vector<qint64> cursorsAsked() const
    {
        std::vector<qint64> cursors;
        for (const Asked& a : asked)
            cursors.push_back(a.before);
        return cursors;
    }

    // Runs the event loop until every fetch asked for has ended.
    void settle()
    {
        // The feed comes in as a parameter, which is kept in the coroutine's frame; a capture
        // would belong to the lambda object. The log is looked through again on each turn, so a
        // fetch set off by the end of another is waited for too.
        runTask([](FakeFeed* feed) -> QCoro::Task<void> {
            while (std::any_of(feed->asked.begin(), feed->asked.end(), [](const Asked& a) { return !a.ended; }))
                co_await nextEventLoopTurn();
        }(this));
    }
};

// The page started is the one at 5000 with 20 posts in every case; before and limit are what is
// then asked for. later is how far the clock moves in between, and handedOut is the expected
// answer.
struct TakeCase {
    const char* name;
    qint64 before;
    qint64 limit;
    qint64 later;
    bool failing;
    bool handedOut;
};

class MomentPageReadAheadTakeTest : public ::testing::TestWithParam<TakeCase> {};

TEST_P(MomentPageReadAheadTakeTest, HandsOutOnlyTheFreshPageOfTheSameCursorAndSize)
{
    const TakeCase& c = GetParam();
    FakeFeed feed;
    feed.failing = c.failing;
    const auto ahead = feed.readAhead();
    ahead->start(5000, 20);
    // The clock moves before the event loop has turned, so the page has not arrived yet. For the
    // stale case to be refused, age must count from start() and not from arrival.
    feed.now += c.later;

    const std::optional<FetchedMomentPage> page = runTask(ahead->take(c.before, c.limit, {}));

    ASSERT_EQ(page.has_value(), c.handedOut);
    if (c.handedOut) {
        EXPECT_EQ(page->posts, FakeFeed::page(5000, 20));
    }
    feed.settle();
    // A take that hands out nothing does not fetch by itself, so the log holds just the fetch from
    // start(). In the failing case that fetch ended through its own error and saw no stop request.
    ASSERT_EQ(feed.asked.size(), 1u);
    // A page not handed out is not left running.
    EXPECT_EQ(feed.asked[0].stopped, !c.handedOut && !c.failing);
    // Handed out once at most.
    EXPECT_FALSE(runTask(ahead->take(5000, 20, {})).has_value());
}

// A page exactly freshForMillis old is still handed out, one millisecond more is too old. Cursor
// 4990 falls inside the page held, but only the very same cursor will do.
INSTANTIATE_TEST_SUITE_P(
    Cases, MomentPageReadAheadTakeTest,
    ::testing::Values(TakeCase{"SameCursorAndSize", 5000, 20, 0, false, true},
                      TakeCase{"AtTheEndOfItsFreshness", 5000, 20, MomentPageReadAhead::freshForMillis, false, true},
                      TakeCase{"AnotherCursor", 4990, 20, 0, false, false},
                      TakeCase{"AnotherSize", 5000, 100, 0, false, false},
                      TakeCase{"Stale", 5000, 20, MomentPageReadAhead::freshForMillis + 1, false, false},
                      TakeCase{"FetchFailed", 5000, 20, 0, true, false}),
    [](const ::testing::TestParamInfo<TakeCase>& info) { return std::string(info.param.name); });

TEST(MomentPageReadAheadTest, NothingStartedHandsOutNothingAndFetchesNothing)
{
    FakeFeed feed;
    const auto ahead = feed.readAhead();
    EXPECT_FALSE(runTask(ahead->take(5000, 20, {})).has_value());
    EXPECT_TRUE(feed.asked.empty());
}

TEST(MomentPageReadAheadTest, AStartedPageReplacesTheOneInFlight)
{
    FakeFeed feed;
    const auto ahead = feed.readAhead();
    ahead->start(5000, 20);
    // At depth 1 there is room for one page, so this gives up the page at 5000. Its fetch still
    // ends a turn later, which is why the log is read after settle().
    ahead->start(4980, 20);
    const std::optional<FetchedMomentPage> page = runTask(ahead->take(4980, 20, {}));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->posts, FakeFeed::page(4980, 20));
    feed.settle();
    ASSERT_EQ(feed.asked.size(), 2u);
    EXPECT_TRUE(feed.asked[0].stopped);
    EXPECT_FALSE(feed.asked[1].stopped);
}

TEST(MomentPageReadAheadTest, ACallerStoppedWhileWaitingIsCancelledAndStopsTheFetch)
{
    FakeFeed feed;
    const auto ahead = feed.readAhead();
    ahead->start(5000, 20);
    std::stop_source caller;
    caller.request_stop();
    // A stopped caller gets an exception and not an empty answer, so it cannot mistake this for a
    // page it should fetch itself.
    EXPECT_THROW(runTask(ahead->take(5000, 20, caller.get_token())), OperationCancelled);
    feed.settle();
    EXPECT_TRUE(feed.asked[0].stopped);
}

TEST(MomentPageReadAheadTest, EndingItStopsThePageInFlight)
{
    FakeFeed feed;
    auto ahead = feed.readAhead();
    ahead->start(5000, 20);
    // The fetch is still waiting when its owner goes. It has to run on to its end, or settle()
    // would not return.
    ahead.reset();
    feed.settle();
    ASSERT_EQ(feed.asked.size(), 1u);
    EXPECT_TRUE(feed.asked[0].stopped);
}

TEST(MomentPageReadAheadTest, AFullPageAsksForTheOneAfterItWhileFewerThanItsDepthAreHeld)
{
    FakeFeed feed;
    const auto ahead = feed.readAhead(2);
    ahead->start(5000, 20);
    feed.settle();
    // The page after 4980 waits until the walk takes 5000.
    EXPECT_EQ(feed.cursorsAsked(), (std::vector<qint64>{5000, 4980}));

    // Leaves only 4980 held, one fewer than the depth, so the page at 4960 may now be asked for.
    const std::optional<FetchedMomentPage> first = runTask(ahead->take(5000, 20, {}));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->posts, FakeFeed::page(5000, 20));
    // The walk asks for the page it holds already: nothing is asked again.
    ahead->start(4980, 20);
    feed.settle();
    EXPECT_EQ(feed.cursorsAsked(), (std::vector<qint64>{5000, 4980, 4960}));

    const std::optional<FetchedMomentPage> second = runTask(ahead->take(4980, 20, {}));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->posts, FakeFeed::page(4980, 20));
    feed.settle();
    EXPECT_EQ(feed.cursorsAsked(), (std::vector<qint64>{5000, 4980, 4960, 4940}));
    for (const FakeFeed::Asked& asked : feed.asked)
        EXPECT_FALSE(asked.stopped);
}

TEST(MomentPageReadAheadTest, APageTakenBeforeItArrivesStillAsksForThePagesAfterIt)
{
    FakeFeed feed;
    const auto ahead = feed.readAhead(2);
    ahead->start(5000, 20);
    // Here the take waits for the page. Once 5000 is handed out it no longer counts as held, so
    // there is room for both 4980 and 4960.
    ASSERT_TRUE(runTask(ahead->take(5000, 20, {})).has_value());
    feed.settle();
    EXPECT_EQ(feed.cursorsAsked(), (std::vector<qint64>{5000, 4980, 4960}));
    const std::optional<FetchedMomentPage> next = runTask(ahead->take(4980, 20, {}));
    feed.settle();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->posts, FakeFeed::page(4980, 20));
}

TEST(MomentPageReadAheadTest, AShortOrFailedPageAsksForNothingAfterIt)
{
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failed" : "short");
        FakeFeed feed;
        feed.oldest = 4990;
        feed.failing = failing;
        const auto ahead = feed.readAhead(2);
        ahead->start(5000, 20);
        feed.settle();
        // The short page stops at nine posts of 20, so nothing older is left to ask for. The
        // failed one gives no cursor to go on from.
        EXPECT_EQ(feed.cursorsAsked(), (std::vector<qint64>{5000}));
        const std::optional<FetchedMomentPage> page = runTask(ahead->take(5000, 20, {}));
        // A short page is still handed out; only a failed one gives nothing.
        EXPECT_EQ(page.has_value(), !failing);
        feed.settle();
        EXPECT_EQ(feed.asked.size(), 1u);
    }
}

// Whichever way the walk leaves the pages read ahead, none is left running.
struct LeaveCase {
    // The pointer is passed by reference so that a case can destroy the read-ahead itself.
    const char* name;
    std::function<void(std::unique_ptr<MomentPageReadAhead>&)> leave;
};

class MomentPageReadAheadLeaveTest : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(MomentPageReadAheadLeaveTest, StopsEveryPageHeld)
{
    FakeFeed feed;
    auto ahead = feed.readAhead(2);
    ahead->start(5000, 20);
    // The first page has arrived and the second is in flight.
    runTask([](FakeFeed* f) -> QCoro::Task<void> {
        // fetch() logs itself before it waits, so the second entry shows up while that fetch is
        // under way. settle() would run it to its end and leave nothing to stop.
        while (f->asked.size() < 2)
            co_await nextEventLoopTurn();
    }(&feed));

    GetParam().leave(ahead);
    feed.settle();

    // At least two, because starting another cursor adds fetches of its own to the log.
    ASSERT_GE(feed.asked.size(), 2u);
    EXPECT_TRUE(feed.asked[1].stopped);
    // Null after the case that destroys it. In the others the page at 4980 must not be handed out
    // any more.
    if (ahead) {
        EXPECT_FALSE(runTask(ahead->take(4980, 20, {})).has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MomentPageReadAheadLeaveTest,
    ::testing::Values(LeaveCase{"Cancelled", [](auto& ahead) { ahead->cancel(); }},
                      LeaveCase{"Destroyed", [](auto& ahead) { ahead.reset(); }},
                      LeaveCase{"AnotherCursorStarted", [](auto& ahead) { ahead->start(3000, 20); }},
                      LeaveCase{"AnotherCursorTaken",
                                [](auto& ahead) { EXPECT_FALSE(runTask(ahead->take(4000, 20, {})).has_value()); }},
                      LeaveCase{"TakerStopped",
                                [](auto& ahead) {
                                    std::stop_source caller;
                                    caller.request_stop();
                                    // The page at 5000 has arrived already, but a stopped caller
                                    // is cancelled all the same, and the page behind it is stopped
                                    // as well.
                                    EXPECT_THROW(runTask(ahead->take(5000, 20, caller.get_token())),
                                                 OperationCancelled);
                                }}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessarin
