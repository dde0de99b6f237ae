/*
 * Names a fresh thread for each case and reads the name back, so the thread running the tests
 * keeps its own name.
 */
#include "Platform/Threads/ThreadName.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

namespace tessarin {
namespace {

TEST(ThreadNameTest, AThreadIsNamedWithinTheBytesTheSystemKeeps)
{
#if !defined(__linux__)
    GTEST_SKIP() << "thread names are read back on Linux only";
#endif
    const struct {
        const char* name;
        std::string shown;
    } cases[] = {
        {"thumbnails", "thumbnails"},
        {"a name longer than fifteen bytes", "a name longer t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string shown;
        std::thread([&] {
            nameCurrentThread(c.name);
            // Room for the 15 bytes Linux keeps and the closing zero; a smaller buffer makes the
            // read fail.
            char buffer[16] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            shown = buffer;
        }).join();
        EXPECT_EQ(shown, c.shown);
    }
}

} // namespace
} // namespace tessarin
