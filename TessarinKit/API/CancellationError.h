#pragma once

#include <exception>

namespace tessarin {

// The operation stopped because its owner asked it to (its stop token was triggered).
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

} // namespace tessarin
