#include "Platform/Threads/ThreadName.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace tessarin {

void nameCurrentThread(const char* name)
{
#if defined(__linux__)
    // The kernel refuses a name of more than 15 bytes rather than cutting it.
    char kept[16] = {};
    for (int i = 0; i < 15 && name[i]; ++i)
        kept[i] = name[i];
    pthread_setname_np(pthread_self(), kept);
#else
    (void)name;
#endif
}

} // namespace tessarin
