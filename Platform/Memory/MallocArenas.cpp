/*
 * Applies the arena cap through mallopt, which affects only arenas created afterwards.
 */
#include "Platform/Memory/MallocArenas.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessarin {

void limitMallocArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, mallocArenaLimit);
#endif
}

} // namespace tessarin
