// The activity poll (a pass at once, then one five minutes after each) and the change notices,
// coalesced into one feed refresh per half second.

#include "Tessarin/Model/MomentsModel.h"

#include "Platform/Logging/LogCategories.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentFailure.h"
#include "Tessarin/Model/MomentsSession.h"
#include "Tessarin/Model/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

// Keeps the feed and its interactions current through two coroutine loops, one driven by time and
// one by change notices. Starting takes a new generation number and launches the poll loop;
// stopping raises the number again, so whatever is still suspended finds itself outdated when it
// resumes. Both loops carry the generation they were started with and share the loading and
// synchronizing flags, which make one step aside while other work is running. After a suspension
// the model may be gone, so a QPointer is tested before members are used.
void MomentsModel::startMomentActivityPolling()
{
    if (!pollConditionsHold() || !signedInUser() || m_momentActivityPollTask)
        return;
    const quint64 generation = ++m_momentActivityPollGeneration;
    TaskHandle task = newTask();
    // Stored before the loop starts, because the coroutine runs at once up to its first
    // suspension. A first pass that ends immediately resets this handle, and storing it afterwards
    // would leave a finished task that blocks later starts.
    m_momentActivityPollTask = task;
    runPollLoop(task, generation);
}

QCoro::Task<void> MomentsModel::runPollLoop(TaskHandle task, quint64 generation)
{
    QPointer<MomentsModel> self(this);
    // The loop holds its own share of the clock, so a sleep can end properly after the model is
    // destroyed.
    std::shared_ptr<SessionClock> clock = m_clock;
    for (;;) {
        if (task->isCancelled() || !self)
            break;
        const QCoro::Task<bool> passing = pollMomentActivity(generation, task->token());
        const bool keepPolling = co_await passing;
        if (!keepPolling || !self)
            break;
        const QCoro::Task<bool> sleeping = clock->sleep(pollInterval, task->token());
        const bool slept = co_await sleeping;
        if (!slept)
            break;
    }
    // Only the current generation may drop the handle; after a stop and a new start it belongs to
    // the newer loop.
    if (self && m_momentActivityPollGeneration == generation)
        m_momentActivityPollTask.reset();
}

// The result tells the loop whether to go on. Temporary obstacles such as an inactive application
// or a feed being loaded skip the pass with true; a stop, a newer generation or a changed account
// gives false.
QCoro::Task<bool> MomentsModel::pollMomentActivity(quint64 generation, std::stop_token stop)
{
    if (!m_app.applicationActive())
        co_return true;
    auto current = [&] { return !stop.stop_requested() && generation == m_momentActivityPollGeneration; };
    const std::optional<UserID> me = signedInUser();
    if (!current() || !pollConditionsHold() || !me)
        co_return false;
    if (m_momentsLoading || m_momentActivitySynchronizing)
        co_return true;
    QPointer<MomentsModel> self(this);
    const bool ready = co_await ensureMomentActivityInitialized();
    if (!self)
        co_return false;
    // Failed initialization is tried again on the next pass unless a stop was requested.
    if (!ready)
        co_return !stop.stop_requested();
    if (!current() || !pollConditionsHold() || !isSignedIn(*me))
        co_return false;

    // From here every way out clears the flag, unless a newer poll owns it.
    m_momentActivitySynchronizing = true;
    auto leave = [&](bool keepPolling) {
        if (self && generation == m_momentActivityPollGeneration)
            m_momentActivitySynchronizing = false;
        return keepPolling;
    };

    const QCoro::Task<void> checking = checkMomentFeedInBackground(generation, stop);
    co_await checking;
    if (!self || !current())
        co_return leave(false);

    ChatStore* store = &m_app.store();
    const UserID user = *me;
    std::vector<PostID> involved;
    std::exception_ptr failure;
    try {
        const QCoro::Task<std::vector<PostID>> reading =
            offMainThread([store, user] { return store->fetchInvolvedMomentPostIDs(user); });
        involved = co_await reading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        if (isCancellation(failure))
            co_return leave(false);
        qCDebug(log::momentActivity).noquote() << QString::fromUtf8("朋友圈互动列表读取失败：") + momentFailureText(failure);
        // A failed read costs only this pass; the loop goes on while this generation is current.
        co_return leave(current());
    }

    const QList<PostID> batch = m_momentActivityCursor.nextBatch(QList<PostID>(involved.begin(), involved.end()),
                                                                 postsPerPollPass);
    MomentsSession* moments = &m_app.session().moments();
    for (const PostID& postID : batch) {
        if (!current() || !pollConditionsHold() || !isSignedIn(*me))
            co_return leave(false);
        // Leaves the loop but not the pass, so interactions already synchronized still reach the
        // reload below.
        if (m_momentsLoading)
            break;
        // The queue may run this later, after earlier work on the post, so it captures by value
        // and tests the model again.
        auto sync = [self, moments, postID]() -> QCoro::Task<void> {
            if (self)
                co_await moments->syncMomentInteractions(postID);
        };
        std::exception_ptr syncFailure;
        try {
            const QCoro::Task<void> running = runMomentInteraction(postID, std::move(sync), stop);
            co_await running;
        } catch (...) {
            syncFailure = std::current_exception();
        }
        if (!self)
            co_return false;
        if (syncFailure) {
            // Only a cancellation ends the pass; another failure is logged and the next post gets
            // its turn.
            if (isCancellation(syncFailure))
                co_return leave(false);
            qCDebug(log::momentActivity).noquote()
                << QString::fromUtf8("朋友圈互动轮询失败：") + momentFailureText(syncFailure);
        }
    }
    if (!current())
        co_return leave(false);
    co_await reloadMomentActivity();
    if (!self)
        co_return false;
    co_return leave(current());
}

void MomentsModel::stopMomentActivityPolling()
{
    // Raised before the cancellations, so anything they resume already sees an outdated
    // generation.
    ++m_momentActivityPollGeneration;
    cancelTask(m_momentChangeTask);
    m_momentChangeTask.reset();
    m_momentChangePending = false;
    cancelTask(m_momentActivityPollTask);
    m_momentActivityPollTask.reset();
    // The stopped pass no longer clears this flag, since its generation is outdated, so it is
    // cleared here.
    m_momentActivitySynchronizing = false;
}

void MomentsModel::noteMomentsChanged()
{
    if (!pollConditionsHold())
        return;
    m_momentChangePending = true;
    // A running loop picks up the flag set above: ten notices within one delay lead to one
    // refresh.
    if (m_momentChangeTask)
        return;
    TaskHandle task = newTask();
    m_momentChangeTask = task;
    runChangeLoop(task, m_momentActivityPollGeneration);
}

QCoro::Task<void> MomentsModel::runChangeLoop(TaskHandle task, quint64 generation)
{
    QPointer<MomentsModel> self(this);
    std::shared_ptr<SessionClock> clock = m_clock;
    for (;;) {
        if (task->isCancelled())
            break;
        const QCoro::Task<bool> sleeping = clock->sleep(changeCoalescingDelay, task->token());
        const bool slept = co_await sleeping;
        if (!slept || !self || generation != m_momentActivityPollGeneration)
            break;
        // A delay without a new notice ends the loop; the next notice starts another.
        if (!pollConditionsHold() || !m_momentChangePending)
            break;
        // The pending mark stays set, so the refresh is put off by another delay rather than lost.
        if (m_momentsLoading || m_momentActivitySynchronizing)
            continue;
        // Cleared before the refresh, so a notice arriving while it is suspended sets it again and
        // earns another round.
        m_momentChangePending = false;
        m_momentFeedNextPollAt = std::numeric_limits<qint64>::min();
        co_await refreshMoments();
    }
    if (self && generation == m_momentActivityPollGeneration)
        m_momentChangeTask.reset();
}

} // namespace tessarin
