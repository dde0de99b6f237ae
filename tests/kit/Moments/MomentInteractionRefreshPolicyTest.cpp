/*
 * Runs the refresh policy over plain integers and notes in ran the items whose work began. The
 * work built by run() can throw a chosen error at item 2, so ran and the outcome together show
 * whether the pass went on, stopped or was cancelled.
 */
#include "TessarinKit/Moments/MomentInteractionRefreshPolicy.h"

#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using Error = APIClient::APIError;

QCoro::Task<bool> run(QList<int> items, std::optional<Error> secondFails, QList<int>& ran, std::stop_token stop = {})
{
    return MomentInteractionRefreshPolicy::refresh(
        items,
        [&ran, secondFails](int item) -> QCoro::Task<void> {
            co_await nextEventLoopTurn();
            ran.append(item);
            if (item == 2 && secondFails)
                throw *secondFails;
        },
        stop);
}

TEST(MomentInteractionRefreshPolicyTest, NotFoundIsPassedOverOtherErrorsStop)
{
    QList<int> ran;
    // An empty list gives false; the next pass gives true although item 2 failed.
    EXPECT_FALSE(test::runTask(run({}, std::nullopt, ran)));
    EXPECT_TRUE(test::runTask(run({1, 2, 3}, Error::http(404, QStringLiteral("not_found"), {}), ran)));
    EXPECT_EQ(ran, (QList<int>{1, 2, 3}));
    ran.clear();
    // Also a 404, but with another code: the status alone does not let an item be passed over.
    EXPECT_THROW(test::runTask(run({1, 2, 3}, Error::http(404, QStringLiteral("gone"), {}), ran)), Error);
    EXPECT_EQ(ran, (QList<int>{1, 2}));
    ran.clear();
    EXPECT_THROW(test::runTask(run({1, 2, 3}, Error::transport(QStringLiteral("x")), ran)), Error);
    EXPECT_EQ(ran, (QList<int>{1, 2}));

    ran.clear();
    std::stop_source stopped;
    stopped.request_stop();
    // Stopped beforehand, so the work is not called even for the first item.
    EXPECT_THROW(test::runTask(run({1}, std::nullopt, ran, stopped.get_token())), OperationCancelled);
    EXPECT_TRUE(ran.isEmpty());
    auto cancelling = MomentInteractionRefreshPolicy::refresh(QList<int>{1, 2}, [&ran](int item) -> QCoro::Task<void> {
        co_await nextEventLoopTurn();
        ran.append(item);
        throw OperationCancelled();
    });
    EXPECT_THROW(test::runTask(std::move(cancelling)), OperationCancelled);
    EXPECT_EQ(ran, QList<int>{1});
}

} // namespace
} // namespace tessarin
