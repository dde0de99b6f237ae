#pragma once

namespace tessarin {

// Keeps OpenSSL's process-wide state until the process is gone: by default OpenSSL frees it,
// the per-thread state of every thread included, in an exit handler, while a pool thread that
// used the database may still be running its own thread-exit destructor over the same state (a
// double free or a crash as the process ends). Only the first initialisation of OpenSSL in a
// process decides, so this runs before the first database is opened, and the application calls
// it before anything else may use TLS. Safe to call from any thread, any number of times.
void keepCryptoLibraryStateUntilExit();

} // namespace tessarin
