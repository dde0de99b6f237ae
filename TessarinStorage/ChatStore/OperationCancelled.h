#pragma once

#include <exception>

namespace tessarin {

// The operation was called off: by its owner's stop request, or because what it was to act on
// is no longer there to act on. Distinct from database and store errors.
class OperationCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "operation cancelled"; }
};

} // namespace tessarin
