#include "Platform/Threads/BackgroundPriority.h"

#if defined(__linux__)
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

namespace tessarin {

#if defined(__linux__)

bool enterBackgroundPriority(const char* threadName)
{
    thread_local bool entered = false;
    thread_local bool lowered = false;
    if (entered)
        return lowered;
    entered = true;
    // The kernel keeps only 15 bytes of a thread's name.
    char name[16] = {};
    for (int i = 0; i < 15 && threadName[i]; ++i)
        name[i] = threadName[i];
    pthread_setname_np(pthread_self(), name);
    // Linux keeps a nice value per thread, addressed by its thread id.
    const id_t self = id_t(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (now == -1 && errno != 0)
        return false;
    lowered = setpriority(PRIO_PROCESS, self, std::min(now + backgroundNiceness, 19)) == 0;
    return lowered;
}

int currentThreadNiceness()
{
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, id_t(gettid()));
    return now == -1 && errno != 0 ? 0 : now;
}

#else

bool enterBackgroundPriority(const char*) { return false; }
int currentThreadNiceness() { return 0; }

#endif

} // namespace tessarin
