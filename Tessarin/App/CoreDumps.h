#pragma once

namespace tessarin {

// Keeps a crash of this process from writing its memory, keys included, to disk: no core file
// and no dump through a core handler or a debugger attaching later. True when both took effect.
bool disableCoreDumps();

} // namespace tessarin
