// Closing a transport ends its agent's thread, however early the close comes.
#include "Platform/CallMedia/IceTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace tessarin::test {

// A call declined or busy closes its media right after starting it, often before the agent's
// thread has run its loop. On one core the new thread usually has not run yet when the close
// comes, which is when a close that does not reach the loop leaves the join waiting for ever.
TEST(IceTransportCloseTest, ATransportClosedRightAfterItStartsEndsItsThread)
{
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> allClosed = closed->get_future();
    std::thread worker([closed] {
        cpu_set_t oneCore;
        CPU_ZERO(&oneCore);
        CPU_SET(sched_getcpu(), &oneCore);
        pthread_setaffinity_np(pthread_self(), sizeof oneCore, &oneCore);
        for (int round = 0; round < 20; ++round) {
            IceTransport transport;
            transport.start({}, false, {QHostAddress(QHostAddress::LocalHost)});
        }
        closed->set_value();
    });
    const bool ended = allClosed.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (ended) {
        worker.join();
    } else {
        worker.detach(); // stuck in a join that never returns
    }
    EXPECT_TRUE(ended) << "a transport's close waited for ever on its thread";
}

} // namespace tessarin::test
