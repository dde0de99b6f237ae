#include "Tessarin/Model/MomentsChatSession.h"

#include "TessarinKit/Moments/MomentsEngine.h"
#include "TessarinKit/Session/ChatSession.h"

// Tasks with moved or built arguments are named before they are awaited: GCC 12 destroys
// temporaries of an awaited expression twice.

namespace tessarin {

QCoro::Task<int> MomentsChatSession::momentTimeline(qint64 before, qint64 limit, bool reconcileDeletions,
                                                    std::stop_token stop)
{
    co_return co_await m_session.moments().momentTimeline(before, limit, reconcileDeletions, stop);
}

QCoro::Task<void> MomentsChatSession::syncMomentInteractions(PostID postID)
{
    co_await m_session.moments().syncMomentInteractions(postID);
}

QCoro::Task<int> MomentsChatSession::downloadMomentImages(ImageAttempt onEach)
{
    auto attempted = [onEach](BlobID) -> QCoro::Task<void> {
        if (onEach)
            co_await onEach();
    };
    const QCoro::Task<int> downloading = m_session.moments().downloadMomentImages(std::move(attempted));
    co_return co_await downloading;
}

QCoro::Task<void> MomentsChatSession::momentImage(BlobID blobID)
{
    co_await m_session.moments().momentImage(blobID);
}

QCoro::Task<void> MomentsChatSession::likeMoment(PostID postID, bool liked)
{
    co_await m_session.moments().likeMoment(postID, liked);
}

QCoro::Task<void> MomentsChatSession::commentOnMoment(PostID postID, QString text, std::optional<CommentID> replyTo)
{
    const QCoro::Task<void> sending = m_session.moments().commentOnMoment(postID, std::move(text), replyTo);
    co_await sending;
}

QCoro::Task<void> MomentsChatSession::deleteMomentComment(CommentID commentID, PostID postID)
{
    co_await m_session.moments().deleteMomentComment(commentID, postID);
}

QCoro::Task<void> MomentsChatSession::deleteMomentPost(PostID postID)
{
    co_await m_session.moments().deleteMomentPost(postID);
}

QCoro::Task<PostID> MomentsChatSession::publishMoment(std::optional<QString> text, QStringList images,
                                                      QList<UserID> audience, std::optional<QString> video,
                                                      std::optional<MomentLinkPayload> link, qint64 lifetimeDays,
                                                      Progress progress)
{
    MomentsEngine::Progress forward = [progress](const QString& label, double fraction) {
        if (progress)
            progress(fraction, label);
    };
    const QCoro::Task<PostID> publishing =
        m_session.moments().publishMoment(std::move(text), std::move(images), std::move(audience), std::move(video),
                                          std::move(link), lifetimeDays, std::move(forward));
    co_return co_await publishing;
}

QCoro::Task<void> MomentsChatSession::sendMomentsKey(QList<UserID> recipients, qint64 history)
{
    const QCoro::Task<void> sending = m_session.moments().sendMomentsKey(std::move(recipients), history);
    co_await sending;
}

QCoro::Task<void> MomentsChatSession::rotateMomentsEpoch(QString reason)
{
    const QCoro::Task<MomentEpochKeyRecord> rotating = m_session.moments().rotateMomentsEpoch(std::move(reason));
    co_await rotating;
}

} // namespace tessarin
