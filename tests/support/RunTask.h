#pragma once

// Drives a coroutine to completion on the test's event loop, with a time-out, so async code
// is tested without sleeps. A task that outlives its time-out fails the test; its late
// completion only touches state it shares with this helper. A test that times a task out on
// purpose lets it finish afterwards, or the sanitizer build reports its frame as leaked.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace tessarin::test {

struct TaskTimedOut : std::runtime_error {
    TaskTimedOut() : std::runtime_error("task did not finish before its time-out") {}
};

namespace detail {
template <typename T>
struct TaskState {
    QEventLoop* loop = nullptr;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}
} // namespace detail

template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto state = std::make_shared<detail::TaskState<T>>();
    auto driver = detail::drive(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        // A timer of its own, gone with this call: a single shot stays registered until it
        // fires, and thousands of them make every timer the code under test starts slower.
        QTimer timeLimit;
        timeLimit.setSingleShot(true);
        QObject::connect(&timeLimit, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
        timeLimit.start(timeout);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw TaskTimedOut();
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

} // namespace tessarin::test
