#pragma once

namespace tessarin {

// Keeps OpenSSL's process-wide state until the process is gone. By default OpenSSL frees it, the
// per-thread state of every thread included, in an exit handler, while a pool thread that has
// already reported itself finished may still be running its own thread-exit destructor over the
// same state: a double free or a crash as the process ends. Only the first initialisation of
// OpenSSL in a process decides, and Qt initialises it on its own (its TLS backend, as soon as an
// HTTP server or a TLS configuration is made), so every program calls this first thing in main().
// Safe to call from any thread, any number of times.
void keepCryptoLibraryStateUntilExit();

} // namespace tessarin
