#include "Tessarin/App/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace tessarin {

bool disableCoreDumps()
{
    const rlimit none{0, 0};
    const bool noCoreFile = setrlimit(RLIMIT_CORE, &none) == 0;
    // Not dumpable also covers a core handler that ignores the limit (a piped core_pattern) and
    // keeps other processes of the same user from reading this one's memory.
    const bool notDumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return noCoreFile && notDumpable;
}

} // namespace tessarin
