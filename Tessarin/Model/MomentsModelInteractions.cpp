// Likes, comments and deletions, each on its post's queue; on success the items, the activity
// and the new-posts hint are read again, on failure a banner says so.

#include "Tessarin/Model/MomentsModel.h"

#include "Platform/Logging/LogCategories.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentFailure.h"
#include "Tessarin/Model/MomentsSession.h"
#include "Tessarin/Model/UserMessages.h"

#include <QPointer>

namespace tessarin {

namespace {

// Turns the exception of fromHex into an empty optional, so the callers can refuse a bad id before
// anything is queued.
template <typename ID>
std::optional<ID> parsed(const QString& hex)
{
    try {
        return ID::fromHex(hex);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// Brings the views in line with the store after a change: items first, then activity, then the
// hint. Each await may outlast the model, hence the check before the next step.
QCoro::Task<void> MomentsModel::reloadAfterChange()
{
    QPointer<MomentsModel> self(this);
    co_await reloadMomentItems(0, true);
    if (!self)
        co_return;
    co_await reloadMomentActivity();
    if (!self)
        co_return;
    co_await reloadMomentFeedHint();
}

// Runs the operation on the queue of its post and returns an exception as a value in the Outcome.
// Its callers can then check that the model still exists before they act on the failure.
QCoro::Task<MomentsModel::Outcome> MomentsModel::runQueuedInteraction(PostID postID, Operation operation)
{
    Outcome outcome;
    try {
        const QCoro::Task<void> running = runMomentInteraction(postID, std::move(operation));
        co_await running;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// Common path of the user's changes. The result is true only when the operation succeeded and the
// reloads after it were awaited; it is false on failure and when the model is gone.
QCoro::Task<bool> MomentsModel::runInteraction(PostID postID, Operation operation,
                                               std::function<void(const std::exception_ptr&)> failed)
{
    QPointer<MomentsModel> self(this);
    const QCoro::Task<Outcome> running = runQueuedInteraction(postID, std::move(operation));
    const Outcome outcome = co_await running;
    const std::exception_ptr failure = outcome.failure;
    if (!self)
        co_return false;
    if (failure) {
        // Called only after the check on self, which is what lets the callbacks below capture a
        // bare this.
        failed(failure);
        co_return false;
    }
    co_await reloadAfterChange();
    co_return true;
}

// Likes or unlikes a post, with the direction in liked. An id that does not parse is ignored
// without a banner.
QCoro::Task<void> MomentsModel::setMomentLiked(QString postID, bool liked)
{
    const std::optional<PostID> post = parsed<PostID>(postID);
    if (!post)
        co_return;
    // The queued operation holds the session pointer and copies of its arguments; this is captured
    // only by the failure callback.
    MomentsSession* moments = &m_app.session().moments();
    auto like = [moments, post = *post, liked]() -> QCoro::Task<void> { co_await moments->likeMoment(post, liked); };
    const QCoro::Task<bool> running =
        runInteraction(*post, std::move(like), [this](const std::exception_ptr& failure) { showWarning(m_app.userMessage(failure)); });
    co_await running;
}

// Returns whether the comment was sent. A bad post id, an empty text or a bad reply target gives
// false without a banner; a failed send gives false with one.
QCoro::Task<bool> MomentsModel::commentOnMoment(QString postID, QString text, std::optional<QString> replyTo)
{
    const std::optional<PostID> post = parsed<PostID>(postID);
    if (!post || text.isEmpty())
        co_return false;
    // A reply target that does not parse is refused, not sent as a comment on the post.
    std::optional<CommentID> target;
    // Without replyTo the target stays empty and the comment belongs to the post itself.
    if (replyTo) {
        target = parsed<CommentID>(*replyTo);
        if (!target)
            co_return false;
    }
    MomentsSession* moments = &m_app.session().moments();
    auto comment = [moments, post = *post, text, target]() -> QCoro::Task<void> {
        const QCoro::Task<void> sending = moments->commentOnMoment(post, text, target);
        co_await sending;
    };
    const QCoro::Task<bool> running = runInteraction(
        *post, std::move(comment), [this](const std::exception_ptr& failure) { showWarning(m_app.userMessage(failure)); });
    co_return co_await running;
}

// Needs both ids: the comment id names what to delete, and the post id also selects the queue, so
// the deletion keeps its turn among the post's other changes.
QCoro::Task<bool> MomentsModel::deleteMomentComment(QString commentID, QString postID)
{
    const std::optional<CommentID> comment = parsed<CommentID>(commentID);
    const std::optional<PostID> post = parsed<PostID>(postID);
    if (!comment || !post)
        co_return false;
    MomentsSession* moments = &m_app.session().moments();
    auto remove = [moments, comment = *comment, post = *post]() -> QCoro::Task<void> {
        co_await moments->deleteMomentComment(comment, post);
    };
    // The details go to the log and the user sees a fixed text, unlike likes and comments, which
    // show the message made from the failure.
    const QCoro::Task<bool> deleting = runInteraction(*post, std::move(remove), [this](const std::exception_ptr& failure) {
        qCCritical(log::moments).noquote() << QString::fromUtf8("删除评论失败：") + momentFailureText(failure);
        showWarning(AppModelText::tr("评论删除失败，请稍后重试"));
    });
    co_return co_await deleting;
}

// Unlike the other interactions, an id that does not parse is answered with a banner here, so the
// deletion does not appear to do nothing.
QCoro::Task<bool> MomentsModel::deleteMomentPost(QString postID)
{
    const std::optional<PostID> post = parsed<PostID>(postID);
    if (!post) {
        showWarning(AppModelText::tr("无法识别这条动态，请刷新后重试"));
        co_return false;
    }
    MomentsSession* moments = &m_app.session().moments();
    auto remove = [moments, post = *post]() -> QCoro::Task<void> { co_await moments->deleteMomentPost(post); };
    const QCoro::Task<bool> deleting = runInteraction(*post, std::move(remove), [this](const std::exception_ptr& failure) {
        qCCritical(log::moments).noquote() << QString::fromUtf8("删除动态失败：") + momentFailureText(failure);
        showWarning(AppModelText::tr("动态删除失败，请稍后重试"));
    });
    co_return co_await deleting;
}

} // namespace tessarin
