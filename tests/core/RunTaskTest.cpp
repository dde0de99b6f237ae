// The shared task runner: results, errors and time-outs come back to the test.
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

#include <stdexcept>

using tessarin::test::runTask;
using tessarin::test::TaskTimedOut;

namespace {
QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    co_return value;
}

QCoro::Task<int> valueOnTimeout(QTimer& timer, int value)
{
    co_await timer;
    co_return value;
}

QCoro::Task<void> failAfterAwait()
{
    co_await valueAfter(std::chrono::milliseconds(1), 0);
    throw std::runtime_error("boom");
}
} // namespace

TEST(RunTaskTest, ReturnsValueRethrowsErrorAndTimesOut)
{
    EXPECT_EQ(runTask(valueAfter(std::chrono::milliseconds(1), 7)), 7);
    EXPECT_THROW(runTask(failAfterAwait()), std::runtime_error);

    // The late task waits on the test's timer, so the test can let it finish after its time-out:
    // then it touches only the state it shares with the runner, never the runner's frame.
    QTimer late;
    late.setSingleShot(true);
    late.start(std::chrono::hours(1));
    EXPECT_THROW(runTask(valueOnTimeout(late, 1), std::chrono::milliseconds(20)), TaskTimedOut);
    QSignalSpy fired(&late, &QTimer::timeout);
    late.start(0);
    EXPECT_TRUE(fired.wait(5000));
}
