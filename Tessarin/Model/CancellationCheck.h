#pragma once

#include "TessarinCore/Connection/OperationCancelled.h"

#include <exception>

namespace tessarin {

// Whether a failed operation was only called off, which is never reported to the user.
inline bool isCancellation(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const OperationCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace tessarin
