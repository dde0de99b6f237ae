#pragma once

#include <exception>

namespace tessarin {

// The operation was called off: its owner stopped it or went away while it waited, or what it
// was to act on is no longer there to act on. Distinct from network, database and store errors.
class OperationCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

} // namespace tessarin
