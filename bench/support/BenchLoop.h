#pragma once

// Driving the event loop from a benchmark's straight-line code.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tessarin::bench {

// Turns the event loop until the condition holds; false after the time-out.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 120000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

namespace detail {
// Parameters, not lambda captures: a coroutine outlives the closure it was called on.
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T>* result, bool* done)
{
    result->emplace(co_await std::move(task));
    *done = true;
}

inline QCoro::Task<void> drive(QCoro::Task<void> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}
} // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    auto driver = detail::drive(std::move(task), &result, &done);
    waitUntil([&] { return done; });
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<void> task)
{
    bool done = false;
    auto driver = detail::drive(std::move(task), &done);
    waitUntil([&] { return done; });
}

} // namespace tessarin::bench
