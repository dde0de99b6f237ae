#pragma once

namespace tessarin {

// glibc's malloc gives each new thread an arena of its own, up to eight per core, and every
// arena keeps the memory its thread freed for that thread: with the pools' threads that was
// about 30 MB of free but resident memory over a long scroll of a conversation. Four arenas
// keep that near 9 MB and still spread the threads' allocations. Call first thing in main(),
// before any thread starts; nothing where the C library is not glibc.
constexpr int mallocArenaLimit = 4;
void limitMallocArenas();

} // namespace tessarin
