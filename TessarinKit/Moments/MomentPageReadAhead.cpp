#include "TessarinKit/Moments/MomentPageReadAhead.h"

#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Connection/Wakeup.h"
#include "TessarinKit/Moments/PostedResume.h"

#include <utility>

namespace tessarin {

struct MomentPageReadAhead::Pending {
    qint64 before = 0;
    qint64 limit = 0;
    qint64 startedAt = 0;
    std::stop_source stop;
    bool done = false;
    // Empty when the fetch failed or was stopped.
    std::optional<QList<MomentPostDTO>> page;
    Wakeup arrived;
};

MomentPageReadAhead::MomentPageReadAhead(Fetch fetch, Clock clock) : m_fetch(std::move(fetch)), m_clock(std::move(clock))
{
}

MomentPageReadAhead::~MomentPageReadAhead() { cancel(); }

void MomentPageReadAhead::start(qint64 before, qint64 limit)
{
    cancel();
    auto pending = std::make_shared<Pending>();
    pending->before = before;
    pending->limit = limit;
    pending->startedAt = m_clock();
    m_pending = pending;
    // Runs on by itself; the stop source ends it early.
    run(std::move(pending), m_fetch);
}

QCoro::Task<void> MomentPageReadAhead::run(std::shared_ptr<Pending> pending, Fetch fetch)
{
    try {
        pending->page = co_await fetch(pending->before, pending->limit, pending->stop.get_token());
    } catch (...) {
        // The walk's own fetch of this page reports what went wrong.
    }
    if (pending->stop.stop_requested())
        pending->page.reset();
    pending->done = true;
    pending->arrived.wakeAll();
}

QCoro::Task<std::optional<QList<MomentPostDTO>>> MomentPageReadAhead::take(qint64 before, qint64 limit,
                                                                          std::stop_token stop)
{
    const std::shared_ptr<Pending> pending = std::exchange(m_pending, nullptr);
    if (!pending)
        co_return std::nullopt;
    if (pending->before != before || pending->limit != limit || m_clock() - pending->startedAt > freshForMillis) {
        pending->stop.request_stop();
        co_return std::nullopt;
    }
    {
        std::stop_callback forward(stop, [pending] { pending->stop.request_stop(); });
        // Checked right before waiting: a fetch that ended already woke no one. Either way the
        // caller suspends once, as on a fetch of its own (see nextEventLoopTurn on failing early),
        // here through a posted call rather than the slower timer turn.
        if (!pending->done)
            co_await pending->arrived.wait();
        else
            co_await PostedResume{&pending->arrived};
    }
    if (stop.stop_requested())
        throw OperationCancelled();
    co_return std::move(pending->page);
}

void MomentPageReadAhead::cancel()
{
    if (const std::shared_ptr<Pending> pending = std::exchange(m_pending, nullptr))
        pending->stop.request_stop();
}

} // namespace tessarin
