// Feed refresh and paging: the newest or the next older server page, the interactions of the
// posts concerned, the rebuilt items, and banners for what failed.

#include "Tessarin/Model/MomentsModel.h"

#include "Platform/Logging/LogCategories.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentFailure.h"
#include "Tessarin/Model/MomentsSession.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Moments/MomentInteractionRefreshPolicy.h"

#include <QPointer>
#include <QSet>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tessarin {

namespace {

// Readable name of a type for the log. __cxa_demangle returns a buffer from malloc, hence
// std::free as the deleter; if it fails, the mangled name is used as it is.
QString typeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : type.name());
}

// Sums up an exception for the log by throwing it again and matching its type. The handlers run
// from specific to general: with std::exception first, the status and code of an APIError would be
// lost.
QString stageSummary(const std::exception_ptr& failure)
{
    using Kind = APIClient::APIError::Kind;
    try {
        std::rethrow_exception(failure);
    } catch (const APIClient::APIError& error) {
        switch (error.kind()) {
        case Kind::http:
            // Gives the numbers only, while transport and decoding errors also carry their text.
            return QStringLiteral("http status=%1 code=%2").arg(error.status()).arg(error.code());
        case Kind::transport:
            return QStringLiteral("transport ") + error.text();
        case Kind::decoding:
            return QStringLiteral("decoding ") + error.text();
        case Kind::unauthorized:
            return QStringLiteral("unauthorized");
        }
        // Reached when the kind matches none of the cases above, so that an unlisted kind still
        // leaves its type in the log.
        return QStringLiteral("errorType=") + typeName(typeid(error));
    } catch (const OperationCancelled&) {
        return QStringLiteral("cancelled");
    } catch (const std::exception& error) {
        return QStringLiteral("errorType=") + typeName(typeid(error));
    } catch (...) {
        return QStringLiteral("errorType=unknown");
    }
}

} // namespace

// Writes to the log and shows nothing to the user; the banners for a feed operation come from
// finishFeedOperation.
void MomentsModel::logRefreshStageFailure(const QString& stage, const std::exception_ptr& error) const
{
    qCCritical(log::moments).noquote() << QStringLiteral("朋友圈刷新阶段失败 stage=%1 %2").arg(stage, stageSummary(error));
}

// Syncs the likes and comments of one post on that post's queue, so it takes its turn with the
// user's own changes to the post. A failure is logged under the stage name and then thrown on to
// the caller.
QCoro::Task<void> MomentsModel::refreshInteractions(PostID postID, QString stage)
{
    QPointer<MomentsModel> self(this);
    MomentsSession* moments = &m_app.session().moments();
    auto sync = [self, moments, postID]() -> QCoro::Task<void> {
        // The operation may start only when its turn in the queue comes, and the model may be gone
        // by then. It then ends as cancelled, after an await, so that it does not finish inside
        // the call that started it.
        if (!self) {
            co_await nextEventLoopTurn();
            throw OperationCancelled();
        }
        co_await moments->syncMomentInteractions(postID);
    };
    const QCoro::Task<Outcome> running = runQueuedInteraction(postID, std::move(sync));
    const Outcome outcome = co_await running;
    const std::exception_ptr failure = outcome.failure;
    if (!failure)
        co_return;
    // The log call needs the model, the rethrow does not: the caller learns of the failure even
    // when the model is gone.
    if (self)
        logRefreshStageFailure(stage, failure);
    std::rethrow_exception(failure);
}

// Hands the posts to the refresh policy together with a function that refreshes one of them. The
// policy's result comes back unchanged, and runFeedOperation takes true to mean that the
// interactions of some posts were unavailable.
QCoro::Task<bool> MomentsModel::refreshInteractionsOf(QList<PostID> postIDs, QString stage)
{
    QPointer<MomentsModel> self(this);
    auto refreshOne = [self, stage](PostID postID) -> QCoro::Task<void> {
        if (!self) {
            co_await nextEventLoopTurn();
            throw OperationCancelled();
        }
        const QCoro::Task<void> refreshing = self->refreshInteractions(postID, stage);
        co_await refreshing;
    };
    const QCoro::Task<bool> refreshing = MomentInteractionRefreshPolicy::refresh(postIDs, std::move(refreshOne));
    co_return co_await refreshing;
}

// Loads the newest page. m_momentsLoading keeps a refresh and a paging run from overlapping: it is
// set before the first await, so a second call made meanwhile returns at once, and
// finishFeedOperation clears it at the end.
QCoro::Task<void> MomentsModel::refreshMoments()
{
    if (m_momentsLoading)
        co_return;
    setMomentsLoading(true);
    QPointer<MomentsModel> self(this);
    co_await ensureMomentActivityInitialized();
    if (!self)
        co_return;
    co_await ensureMomentFeedHintInitialized();
    if (!self)
        co_return;
    // Called by runFeedOperation after the timeline and the items have been reloaded, so it lists
    // the posts loaded by then, new ones included. It captures a bare this, which holds because
    // that call comes after a check on self.
    auto loaded = [this] {
        QList<PostID> postIDs;
        for (const MomentPostRecord& post : m_momentPosts)
            postIDs.append(post.postID);
        return postIDs;
    };
    const QCoro::Task<void> running = runFeedOperation(0, std::move(loaded), false);
    co_await running;
}

// Loads the page after the last loaded post. With no posts there is nothing to continue from, and
// the call returns.
QCoro::Task<void> MomentsModel::loadMoreMoments()
{
    if (m_momentsLoading || m_momentPosts.empty())
        co_return;
    // The creation time of the last loaded post marks where the next page begins. With posts
    // created at 900, 700 and 500 the cursor is 500; a cursor of 0 is what refreshMoments passes
    // for the newest page.
    const qint64 cursor = m_momentPosts.back().createdAt;
    setMomentsLoading(true);
    // The ids are noted before the page arrives. If A and B are known and the list then holds A, B
    // and C, only C has its interactions refreshed.
    QSet<PostID> known;
    for (const MomentPostRecord& post : m_momentPosts)
        known.insert(post.postID);
    QPointer<MomentsModel> self(this);
    co_await ensureMomentFeedHintInitialized();
    if (!self)
        co_return;
    auto added = [this, known = std::move(known)] {
        QList<PostID> postIDs;
        for (const MomentPostRecord& post : m_momentPosts) {
            if (!known.contains(post.postID))
                postIDs.append(post.postID);
        }
        return postIDs;
    };
    const QCoro::Task<void> running = runFeedOperation(cursor, std::move(added), true);
    co_await running;
}

// Shared path of refresh and paging: timeline, items, images, interactions, then the closing step.
// When the timeline fails, the middle steps are skipped; when the model goes away, the run stops
// at the next check.
QCoro::Task<void> MomentsModel::runFeedOperation(qint64 cursor, std::function<QList<PostID>()> postsToRefresh, bool paging)
{
    QPointer<MomentsModel> self(this);
    std::exception_ptr failure;
    bool unavailable = false;
    try {
        co_await refreshMomentTimeline(cursor, serverPageSize, true);
    } catch (...) {
        failure = std::current_exception();
        if (self)
            logRefreshStageFailure(paging ? QStringLiteral("timeline-page") : QStringLiteral("timeline"), failure);
    }
    if (!self)
        co_return;
    if (!failure) {
        // A page grows the loaded posts; a refresh keeps their number.
        const qint64 limit = paging ? qint64(m_momentPosts.size()) + localPageGrowth : 0;
        // A refresh passes 0 with keepLoaded set, and reloadMomentItems then ignores the limit.
        // Paging clears keepLoaded, so the limit, the loaded count plus localPageGrowth, is what
        // gets read.
        co_await reloadMomentItems(limit, !paging);
        if (!self)
            co_return;
        // Image errors are reported by syncMomentImages itself, so a failed download does not turn
        // the whole feed operation into a failure.
        co_await syncMomentImages();
        if (!self)
            co_return;
        try {
            const QString stage = paging ? QStringLiteral("interaction-page") : QStringLiteral("interaction");
            // postsToRefresh is evaluated only now, because the reload above has just replaced
            // m_momentPosts.
            const QCoro::Task<bool> refreshing = refreshInteractionsOf(postsToRefresh(), stage);
            unavailable = co_await refreshing;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    co_await finishFeedOperation(failure, unavailable, paging);
}

// Ends a feed operation in one of three ways: success with a full reload, cancellation with a
// quiet reload of the items, or failure with a log line, a reload and a banner.
QCoro::Task<void> MomentsModel::finishFeedOperation(std::exception_ptr failure, bool unavailable, bool paging)
{
    QPointer<MomentsModel> self(this);
    if (!failure) {
        co_await reloadAfterChange();
        if (!self)
            co_return;
        // The posts themselves did load, so this is a warning on top of a success and not a
        // failure.
        if (unavailable)
            showWarning(paging ? AppModelText::tr("部分动态的互动暂不可用，正文仍已加载")
                               : AppModelText::tr("部分动态的互动暂不可用，正文仍已刷新"));
    } else if (isCancellation(failure)) {
        co_await reloadMomentItems(0, true);
        if (!self)
            co_return;
    } else {
        qCCritical(log::moments).noquote()
            << (paging ? QString::fromUtf8("更多动态加载失败：") : QString::fromUtf8("朋友圈刷新失败："))
                + momentFailureText(failure);
        co_await reloadMomentItems(0, true);
        if (!self)
            co_return;
        showWarning(paging ? AppModelText::tr("更多动态加载失败，请稍后重试")
                           : AppModelText::tr("朋友圈刷新失败，请稍后重试"));
    }
    // Cleared last, after the reloads, so that no other refresh, paging run or background check
    // starts while this one is still rebuilding the items.
    setMomentsLoading(false);
}

} // namespace tessarin
