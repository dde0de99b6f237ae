#include "TessarinKit/Moments/MomentPageReadAhead.h"

#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Connection/Wakeup.h"
#include "TessarinKit/Moments/PostedResume.h"

#include <algorithm>
#include <utility>

namespace tessarin {

struct MomentPageReadAhead::Pending {
    qint64 before = 0;
    qint64 limit = 0;
    qint64 startedAt = 0;
    std::stop_source stop;
    bool done = false;
    // A walk waits for it or took it.
    bool taken = false;
    // Empty when the fetch failed or was stopped.
    std::optional<Page> page;
    Wakeup arrived;
};

MomentPageReadAhead::MomentPageReadAhead(Fetch fetch, Clock clock, int depth)
    : m_fetch(std::move(fetch)), m_clock(std::move(clock)), m_depth(std::size_t(std::max(depth, 1)))
{
}

MomentPageReadAhead::~MomentPageReadAhead() { cancel(); }

void MomentPageReadAhead::start(qint64 before, qint64 limit)
{
    if (!m_pending.empty()) {
        const Pending& next = *m_pending.front();
        if (next.before == before && next.limit == limit && m_clock() - next.startedAt <= freshForMillis &&
            (!next.done || next.page))
            return;
    }
    cancel();
    ask(before, limit);
}

void MomentPageReadAhead::ask(qint64 before, qint64 limit)
{
    auto pending = std::make_shared<Pending>();
    pending->before = before;
    pending->limit = limit;
    pending->startedAt = m_clock();
    m_pending.push_back(pending);
    // Runs on by itself; the stop source ends it early.
    run(std::move(pending), m_fetch, this);
}

void MomentPageReadAhead::extend()
{
    if (m_pending.empty() || m_pending.size() >= m_depth)
        return;
    const Pending& last = *m_pending.back();
    if (last.done && last.page && !last.page->posts.isEmpty() && last.page->posts.size() >= last.limit)
        ask(last.page->posts.back().createdAt, last.limit);
}

QCoro::Task<void> MomentPageReadAhead::run(std::shared_ptr<Pending> pending, Fetch fetch, MomentPageReadAhead* owner)
{
    try {
        pending->page = co_await fetch(pending->before, pending->limit, pending->stop.get_token());
    } catch (...) {
        // The walk's own fetch of this page reports what went wrong.
    }
    pending->done = true;
    // A page that is stopped was dropped by its owner, which may be gone by now.
    if (pending->stop.stop_requested())
        pending->page.reset();
    else
        owner->extend();
    pending->arrived.wakeAll();
}

QCoro::Task<std::optional<MomentPageReadAhead::Page>> MomentPageReadAhead::take(qint64 before, qint64 limit,
                                                                               std::stop_token stop)
{
    if (m_pending.empty())
        co_return std::nullopt;
    const std::shared_ptr<Pending> pending = m_pending.front();
    // Another call waits for it already; this one fetches its own.
    if (pending->taken)
        co_return std::nullopt;
    if (pending->before != before || pending->limit != limit || m_clock() - pending->startedAt > freshForMillis) {
        cancel();
        co_return std::nullopt;
    }
    pending->taken = true;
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
    // Held until now so that its arrival asks for the page after it; the pages held then
    // follow it, unless the pages were started anew meanwhile.
    const bool stillHeld = !m_pending.empty() && m_pending.front() == pending;
    if (stillHeld)
        m_pending.pop_front();
    if (stop.stop_requested()) {
        if (stillHeld)
            cancel();
        throw OperationCancelled();
    }
    if (stillHeld)
        extend();
    co_return std::exchange(pending->page, std::nullopt);
}

void MomentPageReadAhead::cancel()
{
    for (const std::shared_ptr<Pending>& pending : std::exchange(m_pending, {}))
        pending->stop.request_stop();
}

} // namespace tessarin
