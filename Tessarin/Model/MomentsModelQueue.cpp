// The per-post queue of interactions and the one server timeline fetch at a time: work on one
// post runs in submission order, and fetches never overlap each other or queued post work.

#include "Tessarin/Model/MomentsModel.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsSession.h"
#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Connection/OperationCancelled.h"

#include <QPointer>

namespace tessarin {

// Orders asynchronous work by linking jobs: each new job takes the handles of the jobs it must
// follow and waits for them before running. Posts have separate chains, with the map holding just
// the last job of each, while a timeline fetch follows the previous fetch and the last job of
// every post queued at that moment. Jobs wait only for earlier ones, so the waits cannot form a
// circle. The outcome is stored in the job, and the submitter removes its own entry before passing
// a failure on.
QCoro::Task<void> MomentsModel::runQueued(MomentJobHandle job, MomentJobHandle previous, MomentJobHandle fetch,
                                          Operation operation)
{
    // Waiting for the predecessors is not cut short by a cancellation: order is kept.
    if (previous) {
        const QCoro::Task<void> waiting = MomentJob::waitFinished(previous);
        co_await waiting;
    }
    if (fetch) {
        const QCoro::Task<void> waiting = MomentJob::waitFinished(fetch);
        co_await waiting;
    }
    if (job->isCancelled()) {
        // A job cancelled while waiting never starts its operation but must still be finished, or
        // its successors would wait forever.
        job->finish(std::make_exception_ptr(OperationCancelled()));
        co_return;
    }
    std::exception_ptr failure;
    try {
        // The operation is a by-value parameter, so the coroutine frame keeps its captures alive
        // until it completes.
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    // An empty failure marks success. Exceptions stay in the job, so a failed operation does not
    // stop the ones behind it.
    job->finish(failure);
}

QCoro::Task<void> MomentsModel::awaitJob(MomentJobHandle job, std::stop_token stop)
{
    // The submitter's cancellation cancels the job it waits for. Always suspends once, so a
    // submitter never fails before its first suspension.
    std::stop_callback onStop(stop, [job] { job->cancel(); });
    co_await nextEventLoopTurn();
    const QCoro::Task<void> waiting = MomentJob::waitFinished(job);
    co_await waiting;
}

QCoro::Task<void> MomentsModel::runMomentInteraction(PostID postID, Operation operation, std::stop_token stop)
{
    MomentJobHandle previous;
    // The entry is the post's last submitted job, and following that one is enough, since it
    // follows its own predecessor.
    if (const auto entry = m_momentInteractionTasks.constFind(postID); entry != m_momentInteractionTasks.cend())
        previous = entry->job;
    MomentJobHandle fetch = m_momentTimelineRefreshTask ? m_momentTimelineRefreshTask->job : nullptr;
    const QUuid token = QUuid::createUuid();
    auto job = std::make_shared<MomentJob>();
    // Nothing suspends between reading the old entry and replacing it, so queue order is call
    // order. With A, B and C submitted for one post, B follows A, C follows B, and the map holds
    // C.
    m_momentInteractionTasks.insert(postID, QueuedJob{token, job});
    runQueued(job, std::move(previous), std::move(fetch), std::move(operation));

    QPointer<MomentsModel> self(this);
    const QCoro::Task<void> waiting = awaitJob(job, std::move(stop));
    co_await waiting;
    if (self)
        finishMomentInteraction(postID, token);
    // The job is shared, so its outcome can be read even when the model is gone.
    if (job->failure())
        std::rethrow_exception(job->failure());
}

void MomentsModel::finishMomentInteraction(const PostID& postID, const QUuid& token)
{
    const auto entry = m_momentInteractionTasks.constFind(postID);
    // A later submission may have replaced the entry. When A ends while C is stored, the tokens
    // differ and C stays.
    if (entry != m_momentInteractionTasks.cend() && entry->id == token)
        m_momentInteractionTasks.erase(entry);
}

QCoro::Task<void> MomentsModel::runFetch(MomentJobHandle job, MomentJobHandle previous,
                                         std::vector<MomentJobHandle> pending,
                                         std::function<QCoro::Task<int>()> fetch)
{
    if (previous) {
        const QCoro::Task<void> waiting = MomentJob::waitFinished(previous);
        co_await waiting;
    }
    // Waiting one after another takes only as long as the slowest, since the interactions proceed
    // independently of this loop.
    for (const MomentJobHandle& interaction : pending) {
        const QCoro::Task<void> waiting = MomentJob::waitFinished(interaction);
        co_await waiting;
    }
    if (job->isCancelled()) {
        job->finish(std::make_exception_ptr(OperationCancelled()));
        co_return;
    }
    std::exception_ptr failure;
    int count = 0;
    try {
        count = co_await fetch();
    } catch (...) {
        failure = std::current_exception();
    }
    job->finish(failure, count);
}

// Gives the count the session reported, or throws the job's failure. Cancelling through the stop
// token still waits until the job has finished, so its predecessors are waited for as well.
QCoro::Task<int> MomentsModel::refreshMomentTimeline(qint64 before, qint64 limit, bool reconcileDeletions,
                                                     std::stop_token stop)
{
    MomentJobHandle previous = m_momentTimelineRefreshTask ? m_momentTimelineRefreshTask->job : nullptr;
    std::vector<MomentJobHandle> pending;
    for (const QueuedJob& queued : std::as_const(m_momentInteractionTasks))
        pending.push_back(queued.job);
    const QUuid token = QUuid::createUuid();
    auto job = std::make_shared<MomentJob>();
    MomentsSession* moments = &m_app.session().moments();
    QPointer<MomentsModel> self(this);
    // Cancelling the job also ends a request in flight, so no fetch outlives the model's end.
    auto fetch = [self, moments, before, limit, reconcileDeletions, stop = job->token()]() -> QCoro::Task<int> {
        if (!self) {
            co_await nextEventLoopTurn();
            throw OperationCancelled();
        }
        int count = 0;
        try {
            count = co_await moments->momentTimeline(before, limit, reconcileDeletions, stop);
        } catch (...) {
            // An aborted request fails as a transfer error; it is the cancellation.
            if (!stop.stop_requested())
                throw;
        }
        // Reached after a swallowed transfer error and also after a reply that came in despite the
        // cancellation; both count as cancelled.
        if (stop.stop_requested())
            throw OperationCancelled();
        co_return count;
    };
    runFetch(job, std::move(previous), std::move(pending), std::move(fetch));
    m_momentTimelineRefreshTask = QueuedJob{token, job};

    const QCoro::Task<void> waiting = awaitJob(job, std::move(stop));
    co_await waiting;
    if (self)
        finishMomentTimelineRefresh(token);
    if (job->failure())
        std::rethrow_exception(job->failure());
    co_return int(job->value());
}

void MomentsModel::finishMomentTimelineRefresh(const QUuid& token)
{
    // The token keeps an older fetch from removing the handle of a newer one submitted meanwhile.
    if (m_momentTimelineRefreshTask && m_momentTimelineRefreshTask->id == token)
        m_momentTimelineRefreshTask.reset();
}

} // namespace tessarin
