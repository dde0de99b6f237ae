/*
 * Starts a fresh thread for each case, enters background priority twice on it and compares its
 * niceness and name with what the main thread saw.
 */
#include "Platform/Threads/BackgroundPriority.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

namespace tessarin {
namespace {

struct SeenOnThread {
    bool lowered = false;
    bool loweredAgain = false;
    int before = 0, after = 0, afterSecondCall = 0;
    std::string name;
};

SeenOnThread enterOnANewThread(const char* name)
{
    SeenOnThread seen;
    // The work runs on a thread of its own because an unprivileged Linux thread usually cannot
    // raise its priority again. Joining before the return makes the results complete.
    std::thread([&] {
        seen.before = currentThreadNiceness();
        seen.lowered = enterBackgroundPriority(name);
        seen.after = currentThreadNiceness();
        seen.loweredAgain = enterBackgroundPriority(name);
        seen.afterSecondCall = currentThreadNiceness();
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        seen.name = buffer;
    }).join();
    return seen;
}

TEST(BackgroundPriorityTest, AThreadEnteringTheBackgroundIsLoweredOnceAndNamedAndOthersKeepTheirPriority)
{
    const int mainBefore = currentThreadNiceness();
    const struct {
        const char* name;
        std::string shown;
    } cases[] = {
        {"thumbnails", "thumbnails"},
        // The kernel keeps 15 bytes of a name.
        {"a name longer than fifteen bytes", "a name longer t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SeenOnThread seen = enterOnANewThread(c.name);
#if defined(__linux__)
        EXPECT_TRUE(seen.lowered);
        EXPECT_TRUE(seen.loweredAgain);
        EXPECT_EQ(seen.before, mainBefore);
        // Nice values stop at 19 on Linux: a start of 15 lowered by 10 would give 19, not 25.
        EXPECT_EQ(seen.after, std::min(seen.before + backgroundNiceness, 19));
        // A second call does not lower the thread further.
        EXPECT_EQ(seen.afterSecondCall, seen.after);
        EXPECT_EQ(seen.name, c.shown);
#endif
    }
    // The nice value is the thread's own, not the process's.
    EXPECT_EQ(currentThreadNiceness(), mainBefore);
}

} // namespace
} // namespace tessarin
