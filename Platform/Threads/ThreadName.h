#pragma once

namespace tessarin {

// Names the calling thread, for tools listing a process's threads (Linux keeps 15 bytes of it;
// nothing elsewhere). A thread it starts takes the name until it names itself.
void nameCurrentThread(const char* name);

} // namespace tessarin
