#pragma once

#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Session/OffMainThread.h"

#include <type_traits>
#include <utility>

namespace tessarin {

template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> ChatSession::onStoreWorker(Work work)
{
    using Result = std::invoke_result_t<Work&>;
    BackgroundScope background(this);
    // Named before it is awaited: GCC 12 destroys temporaries of an awaited expression twice.
    QCoro::Task<Result> running = offMainThread(std::move(work));
    if constexpr (std::is_void_v<Result>) {
        co_await std::move(running);
    } else {
        Result result = co_await std::move(running);
        co_return result;
    }
}

} // namespace tessarin
