#pragma once

#include <exception>

namespace tessarin {

// A model operation stopped because its caller cancelled it (or the model went away); the
// caller drops it without a message.
class TaskCancelledError : public std::exception {
public:
    const char* what() const noexcept override { return "task cancelled"; }
};

} // namespace tessarin
