#pragma once

// Work nobody waits for while it runs (indexing, decoding the pictures of rows coming into view)
// gives way to the window's thread. On a machine with two cores a scrolling window otherwise
// shares its core with that work, and its frames wait for the core.

namespace tessarin {

// How much nicer than the thread that started it: such a thread gets about a tenth of a core
// the window's thread also wants, and the whole of a core nobody else wants, so it is slowed
// only while the window is busy and never starved.
inline constexpr int backgroundNiceness = 10;

// Lowers the calling thread's scheduling priority by backgroundNiceness (Linux: the thread's own
// nice value; nothing elsewhere) and names it, for tools listing a process's threads. A thread
// cannot raise itself back without privileges, so only threads that run nothing but background
// work call this. Only the first call on a thread changes anything. False when the system
// refused the change.
bool enterBackgroundPriority(const char* threadName);

// The calling thread's nice value (0 where there is none).
int currentThreadNiceness();

} // namespace tessarin
