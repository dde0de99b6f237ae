#pragma once

// Work that can take longer than a frame (a commit that waits for the disk, opening a store,
// opening envelopes) runs on the shared thread pool while the awaiting coroutine is suspended;
// it resumes on its own thread with the result, or with the work's exception rethrown.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tessarin {

template <typename Result>
using OffMainThreadOutcome = std::pair<std::optional<Result>, std::exception_ptr>;

template <typename Work>
std::exception_ptr offMainThreadVoid(Work work)
{
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

template <typename Work>
OffMainThreadOutcome<std::invoke_result_t<Work&>> offMainThreadValue(Work work)
{
    try {
        return {work(), nullptr};
    } catch (...) {
        return {std::nullopt, std::current_exception()};
    }
}

template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> offMainThread(Work work)
{
    using Result = std::invoke_result_t<Work&>;
    // The future is named before it is awaited: GCC 12 destroys temporaries of an awaited
    // expression twice.
    if constexpr (std::is_void_v<Result>) {
        QFuture<std::exception_ptr> running = QtConcurrent::run(&offMainThreadVoid<Work>, std::move(work));
        const std::exception_ptr error = co_await running;
        if (error)
            std::rethrow_exception(error);
    } else {
        QFuture<OffMainThreadOutcome<Result>> running = QtConcurrent::run(&offMainThreadValue<Work>, std::move(work));
        OffMainThreadOutcome<Result> outcome = co_await running;
        if (outcome.second)
            std::rethrow_exception(outcome.second);
        Result result = std::move(*outcome.first);
        co_return result;
    }
}

// Lets the event loop run what waits (input, painting, timers) before the caller goes on.
inline QCoro::Task<void> yieldToEventLoop()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace tessarin
