#include "Tessarin/App/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

TEST(CoreDumpsTest, NoCoreFileAndNotDumpable)
{
    ASSERT_TRUE(disableCoreDumps());
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, 0u);
    // The hard limit too, so nothing later in the process can raise it again.
    EXPECT_EQ(limit.rlim_max, 0u);
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
}

} // namespace
} // namespace tessarin
