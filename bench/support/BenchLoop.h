#pragma once

// Driving the event loop from a benchmark's straight-line code.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tessarin::bench {

// Polling keeps the thread on a core between events (processEvents with a time limit never
// sleeps); sleeping waits for the next event, so that the thread's processor time is its work.
enum class Waiting { polling, sleeping };

// Turns the event loop until the condition holds; false after the time-out.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 120000,
                      Waiting waiting = Waiting::polling)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake; // to look at the condition and the deadline when nothing else happens
    if (waiting == Waiting::sleeping)
        wake.start(5);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        if (waiting == Waiting::sleeping)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else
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
T awaitTask(QCoro::Task<T> task, Waiting waiting = Waiting::polling)
{
    std::optional<T> result;
    bool done = false;
    auto driver = detail::drive(std::move(task), &result, &done);
    waitUntil([&] { return done; }, 120000, waiting);
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<void> task, Waiting waiting = Waiting::polling)
{
    bool done = false;
    auto driver = detail::drive(std::move(task), &done);
    waitUntil([&] { return done; }, 120000, waiting);
}

} // namespace tessarin::bench
