/*
 * Turns the callbacks of a post cell into calls on the model's moments. Each callback holds the
 * model weakly and starts a coroutine, whose task is passed back where the cell expects a result.
 * Opening a file takes two steps: find the post that holds it, then await the presentation and
 * store it on the model.
 */
#include "Tessarin/Moments/MomentModelActions.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"

namespace tessarin {
namespace {

QCoro::Task<void> like(QPointer<AppModel> model, QString postID, bool liked)
{
    if (!model)
        co_return;
    QCoro::Task<void> liking = model->moments().setMomentLiked(postID, liked);
    co_await std::move(liking);
}

QCoro::Task<bool> comment(QPointer<AppModel> model, QString postID, QString text, std::optional<QString> replyTo)
{
    if (!model)
        co_return false;
    QCoro::Task<bool> sending = model->moments().commentOnMoment(postID, text, replyTo);
    const bool sent = co_await std::move(sending);
    co_return sent;
}

QCoro::Task<bool> deletePost(QPointer<AppModel> model, QString postID)
{
    if (!model)
        co_return false;
    QCoro::Task<bool> deleting = model->moments().deleteMomentPost(postID);
    const bool deleted = co_await std::move(deleting);
    co_return deleted;
}

QCoro::Task<bool> deleteComment(QPointer<AppModel> model, QString postID, QString commentID)
{
    if (!model)
        co_return false;
    // The model takes the comment first and the post second, the reverse of this function's order.
    // Both are strings, so a swap would compile unnoticed.
    QCoro::Task<bool> deleting = model->moments().deleteMomentComment(commentID, postID);
    const bool deleted = co_await std::move(deleting);
    co_return deleted;
}

QCoro::Task<void> openMedia(QPointer<AppModel> model, QString postID, QUrl url)
{
    // The caller has just checked the model, and a QCoro task runs at once up to its first wait,
    // so no check is needed here. After the wait the model may be gone and is checked again. An
    // empty answer is stored as well, which clears the current request.
    QCoro::Task<std::optional<MomentMediaPresentation>> opening = model->moments().openMomentMedia(postID, url);
    std::optional<MomentMediaPresentation> presentation = co_await std::move(opening);
    if (model)
        model->moments().setMomentMediaPresentation(std::move(presentation));
}

} // namespace

MomentCellActions momentModelActions(QPointer<AppModel> model)
{
    MomentCellActions actions;
    // Nobody waits for a like: the task is dropped, and the coroutine runs on without it.
    actions.onLike = [model](QString postID, bool liked) { like(model, postID, liked); };
    actions.onComment = [model](QString postID, QString text, std::optional<QString> replyTo) {
        return comment(model, postID, text, replyTo);
    };
    actions.onDelete = [model](QString postID) { return deletePost(model, postID); };
    actions.onDeleteComment = [model](QString postID, QString commentID) { return deleteComment(model, postID, commentID); };
    actions.onOpenImage = [model](QUrl url) { openMomentMediaFile(model, url); };
    return actions;
}

void openMomentMediaFile(QPointer<AppModel> model, const QUrl& url)
{
    if (!model)
        return;
    // The first loaded post that holds the file; a video's poster is not one of its media.
    for (const MomentItem& item : model->moments().momentItems()) {
        if (item.imagePaths.contains(url) || (item.video && item.video->localURL == url)) {
            // The ID and the URL are copied into the coroutine, so it does not depend on `item`
            // after a wait. Returning here means a file held by two posts opens one viewer.
            openMedia(model, item.id, url);
            return;
        }
    }
}

} // namespace tessarin
