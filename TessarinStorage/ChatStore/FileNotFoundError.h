#pragma once

#include <exception>

namespace tessarin {

// What an operation needs is not stored (the store's "no such file"). Distinct from database and
// store errors.
class FileNotFoundError : public std::exception {
public:
    const char* what() const noexcept override { return "no such file"; }
};

} // namespace tessarin
