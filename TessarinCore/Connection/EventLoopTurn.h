#pragma once

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>

namespace tessarin {

// Resumes the awaiting coroutine on the event loop's next turn. A coroutine that fails before
// it has ever suspended corrupts the heap under GCC 12, so one that must fail early awaits
// this before it throws.
inline QCoro::Task<void> nextEventLoopTurn()
{
    return QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace tessarin
