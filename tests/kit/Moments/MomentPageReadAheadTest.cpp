#include "TessarinKit/Moments/MomentPageReadAhead.h"

#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace tessarin {
namespace {

using test::runTask;

// A server whose pages arrive on a later turn of the event loop, as replies do. Page
// (before, limit) holds `limit` posts just older than `before`.
struct FakeFeed {
    struct Asked {
        qint64 before;
        qint64 limit;
        bool stopped = false;
        bool ended = false;
    };
    std::vector<Asked> asked;
    bool failing = false;
    qint64 now = 1000;

    static QList<MomentPostDTO> page(qint64 before, qint64 limit)
    {
        QList<MomentPostDTO> posts;
        for (qint64 i = 1; i <= limit; ++i)
            posts.append({QStringLiteral("post-%1").arg(before - i), QStringLiteral("author"), 0, {}, {}, {}, before - i});
        return posts;
    }

    QCoro::Task<QList<MomentPostDTO>> fetch(qint64 before, qint64 limit, std::stop_token stop)
    {
        const std::size_t index = asked.size();
        asked.push_back({before, limit});
        co_await nextEventLoopTurn();
        asked[index].stopped = stop.stop_requested();
        asked[index].ended = true;
        if (stop.stop_requested())
            throw OperationCancelled();
        if (failing)
            throw std::runtime_error("refused");
        co_return page(before, limit);
    }

    std::unique_ptr<MomentPageReadAhead> readAhead()
    {
        return std::make_unique<MomentPageReadAhead>(
            [this](qint64 before, qint64 limit, std::stop_token stop) { return fetch(before, limit, std::move(stop)); },
            [this] { return now; });
    }

    // Runs the event loop until every fetch asked for has ended.
    void settle()
    {
        runTask([](FakeFeed* feed) -> QCoro::Task<void> {
            while (std::any_of(feed->asked.begin(), feed->asked.end(), [](const Asked& a) { return !a.ended; }))
                co_await nextEventLoopTurn();
        }(this));
    }
};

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
    feed.now += c.later;

    const std::optional<QList<MomentPostDTO>> page = runTask(ahead->take(c.before, c.limit, {}));

    ASSERT_EQ(page.has_value(), c.handedOut);
    if (c.handedOut)
        EXPECT_EQ(*page, FakeFeed::page(5000, 20));
    feed.settle();
    ASSERT_EQ(feed.asked.size(), 1u);
    // A page not handed out is not left running.
    EXPECT_EQ(feed.asked[0].stopped, !c.handedOut && !c.failing);
    // Handed out once at most.
    EXPECT_FALSE(runTask(ahead->take(5000, 20, {})).has_value());
}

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
    ahead->start(4980, 20);
    const std::optional<QList<MomentPostDTO>> page = runTask(ahead->take(4980, 20, {}));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(*page, FakeFeed::page(4980, 20));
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
    EXPECT_THROW(runTask(ahead->take(5000, 20, caller.get_token())), OperationCancelled);
    feed.settle();
    EXPECT_TRUE(feed.asked[0].stopped);
}

TEST(MomentPageReadAheadTest, EndingItStopsThePageInFlight)
{
    FakeFeed feed;
    auto ahead = feed.readAhead();
    ahead->start(5000, 20);
    ahead.reset();
    feed.settle();
    ASSERT_EQ(feed.asked.size(), 1u);
    EXPECT_TRUE(feed.asked[0].stopped);
}

} // namespace
} // namespace tessarin
