/*
 * Checks that a sleep yields true when its time ran out and false when a stop ended it.
 */
#include "Platform/Timer/BootTimeTimer.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace tessarin {
namespace {

using test::runTask;

TEST(BootTimeTimerTest, ASleepEndsWhenItsTimeHasPassed)
{
    EXPECT_TRUE(runTask(BootTimeTimer::sleep(std::chrono::milliseconds(1), {})));
    EXPECT_TRUE(runTask(BootTimeTimer::sleep(std::chrono::milliseconds(0), {})));
}

TEST(BootTimeTimerTest, AStopEndsALongSleepEarly)
{
    std::stop_source stop;
    // Fires only once an event loop runs, so the stop arrives during the sleep and not before it.
    QTimer::singleShot(0, [&] { stop.request_stop(); });
    EXPECT_FALSE(runTask(BootTimeTimer::sleep(std::chrono::hours(1), stop.get_token())));
    // Already stopped: no wait at all.
    EXPECT_FALSE(runTask(BootTimeTimer::sleep(std::chrono::hours(1), stop.get_token())));
}

} // namespace
} // namespace tessarin
