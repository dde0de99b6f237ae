#pragma once

namespace tessarin::crypto {

// Initialises libsodium once per process (thread-safe); every primitive calls it before use.
void ensureSodium();

} // namespace tessarin::crypto
