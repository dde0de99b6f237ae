// The new-posts hint: the newest post of a friend not yet seen, the seen state, and the
// background fetch of the newest page at most every five minutes while connected and idle.

#include "Tessarin/Model/MomentsModel.h"

#include "Platform/Logging/LogCategories.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentFailure.h"
#include "Tessarin/Model/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

// Prepares the stored state behind the hint, with m_momentFeedInitialized as the flag for it. On
// false the callers in this group neither read nor write that state.
QCoro::Task<bool> MomentsModel::ensureMomentFeedHintInitialized()
{
    const QCoro::Task<bool> ensuring =
        ensureStoreState(m_momentFeedInitialized, [](ChatStore& store, qint64 now) { store.initializeMomentFeed(now); },
                         log::momentFeed(), QString::fromUtf8("新动态提示初始化失败："));
    co_return co_await ensuring;
}

// Reads the newest unseen post from the store and publishes it as the hint. An empty result is
// published as well, which clears a hint that no longer applies.
QCoro::Task<void> MomentsModel::reloadMomentFeedHint()
{
    const std::optional<UserID> me = signedInUser();
    if (!me)
        co_return;
    // Taken before the first await, so when two reloads overlap only the one started last may
    // publish. If one takes 4 and the next takes 5, the first finds 5 at the end and drops its
    // result.
    const quint64 generation = ++m_momentFeedReloadGeneration;
    QPointer<MomentsModel> self(this);
    const bool ready = co_await ensureMomentFeedHintInitialized();
    if (!self || !ready)
        co_return;
    const UserID user = *me;
    // Held by both the store work and this coroutine, so the result has a place to go however long
    // either of them lasts.
    auto latest = std::make_shared<OptionalPost>();
    const QCoro::Task<bool> reading = runStoreWork(
        [user, latest](ChatStore& store) {
            store.refreshMomentFeed(user);
            *latest = store.fetchLatestUnviewedMomentPost(user);
        },
        log::momentFeed(), QString::fromUtf8("新动态提示读取失败："));
    const bool done = co_await reading;
    // The signed-in user is compared again, since the post was picked for the account that was
    // active when the read began.
    if (!done || generation != m_momentFeedReloadGeneration || !isSignedIn(user))
        co_return;
    setMomentFeedLatestUnseen(std::move(*latest));
}

// Marks the loaded posts as seen. Their ids are copied before any await, so a post that arrives
// while the call is waiting keeps its unseen state.
QCoro::Task<void> MomentsModel::markMomentFeedViewed()
{
    std::vector<PostID> postIDs;
    postIDs.reserve(m_momentPosts.size());
    for (const MomentPostRecord& post : m_momentPosts)
        postIDs.push_back(post.postID);
    // Makes hint reloads already under way stale; one that read the store before the marking would
    // otherwise bring back a post that has just been seen.
    ++m_momentFeedReloadGeneration;
    QPointer<MomentsModel> self(this);
    const bool ready = co_await ensureMomentFeedHintInitialized();
    if (!self || !ready)
        co_return;
    const QCoro::Task<bool> marking = runStoreWork([postIDs](ChatStore& store) { store.markMomentPostsViewed(postIDs); },
                                                   log::momentFeed(), QString::fromUtf8("动态查看状态保存失败："));
    const bool done = co_await marking;
    if (done)
        co_await reloadMomentFeedHint();
}

// Both must hold: the app is ready and the chat connection is up.
bool MomentsModel::pollConditionsHold() const
{
    return m_app.phase() == AppPhase::ready() && m_app.connection().kind == ChatConnectionState::Kind::connected;
}

// One background check of the feed, quiet toward the user. The generation and the stop token
// belong to the polling run that calls it, so a check left over from an ended run does nothing
// more.
QCoro::Task<void> MomentsModel::checkMomentFeedInBackground(quint64 generation, std::stop_token stop)
{
    // True only while the polling run is current and no feed load, publishing, queued interaction
    // or timeline refresh is going on. It is asked again after the await below, since any of these
    // may have begun in between.
    auto idle = [&] {
        return !stop.stop_requested() && generation == m_momentActivityPollGeneration && pollConditionsHold()
            && !m_momentsLoading && !m_momentForegroundPublishing && m_momentInteractionTasks.isEmpty()
            && !m_momentTimelineRefreshTask;
    };
    if (!idle() || !signedInUser() || nowMillis() < m_momentFeedNextPollAt)
        co_return;
    QPointer<MomentsModel> self(this);
    const bool ready = co_await ensureMomentFeedHintInitialized();
    if (!self || !ready || !idle())
        co_return;
    // The next time is set before the fetch, so a failing server is not asked again sooner than a
    // working one. A check at time T blocks others until T plus backgroundCheckInterval.
    m_momentFeedNextPollAt = nowMillis() + backgroundCheckInterval.count();
    std::exception_ptr failure;
    try {
        const QCoro::Task<int> fetching = refreshMomentTimeline(0, serverPageSize, false, stop);
        co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The user did not ask for this check, so a failure goes to the debug log without a
        // banner, and a cancellation is not logged at all.
        if (!isCancellation(failure))
            qCDebug(log::momentFeed).noquote() << QString::fromUtf8("后台新动态检查失败：") + momentFailureText(failure);
        co_return;
    }
    // Only the stop request and the generation count here, not the full idle test: the page has
    // been fetched, and a refresh begun meanwhile is no reason to keep the hint old.
    if (!stop.stop_requested() && generation == m_momentActivityPollGeneration)
        co_await reloadMomentFeedHint();
}

} // namespace tessarin
