#pragma once

#include <exception>

namespace tessarin {

// Thrown when the owner of an operation stopped it or went away while it was waiting.
class OperationCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

} // namespace tessarin
