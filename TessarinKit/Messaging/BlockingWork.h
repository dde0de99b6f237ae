#pragma once

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tessarin {

// The result of blocking work run on Qt's thread pool, or the exception it threw (QtConcurrent
// alone would wrap it). take() gives the value or rethrows.
template <typename Result>
struct BlockingOutcome {
    std::optional<Result> value;
    std::exception_ptr failure;
    Result take()
    {
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*value);
    }
};

template <>
struct BlockingOutcome<void> {
    std::exception_ptr failure;
    void take() const
    {
        if (failure)
            std::rethrow_exception(failure);
    }
};

// Starts blocking file or image work on the pool; the caller awaits the future:
//     const auto sealing = startBlocking([=] { return ...; });
//     const Sealed sealed = (co_await sealing).take();
// Not a coroutine on purpose: GCC 12 loses track of a closure passed by value to a coroutine.
template <typename Work>
auto startBlocking(Work work) -> QFuture<BlockingOutcome<std::invoke_result_t<Work>>>
{
    using Result = std::invoke_result_t<Work>;
    return QtConcurrent::run([work = std::move(work)]() mutable {
        BlockingOutcome<Result> outcome;
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                outcome.value.emplace(work());
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
}

} // namespace tessarin
