#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Moments/MomentLinkPayload.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

namespace tessarin {

// The session engine's moments operations as the application model uses them. Production
// forwards to the session's MomentsEngine; tests put a fake in its place.
class MomentsSession {
public:
    // A publication's progress: a fraction from 0 to 1 and a label; may be called off the main thread.
    using Progress = std::function<void(double fraction, QString label)>;
    // Runs after every image attempt of a download pass.
    using ImageAttempt = std::function<QCoro::Task<void>()>;

    virtual ~MomentsSession() = default;

    // One page of the server timeline, verified, opened and stored; the number of posts stored.
    virtual QCoro::Task<int> momentTimeline(qint64 before, qint64 limit, bool reconcileDeletions,
                                            std::stop_token stop) = 0;
    virtual QCoro::Task<void> syncMomentInteractions(PostID postID) = 0;
    // Downloads the missing images of stored posts; the number that failed.
    virtual QCoro::Task<int> downloadMomentImages(ImageAttempt onEach) = 0;
    virtual QCoro::Task<void> momentImage(BlobID blobID) = 0;

    virtual QCoro::Task<void> likeMoment(PostID postID, bool liked) = 0;
    virtual QCoro::Task<void> commentOnMoment(PostID postID, QString text, std::optional<CommentID> replyTo) = 0;
    virtual QCoro::Task<void> deleteMomentComment(CommentID commentID, PostID postID) = 0;
    virtual QCoro::Task<void> deleteMomentPost(PostID postID) = 0;

    virtual QCoro::Task<PostID> publishMoment(std::optional<QString> text, QStringList images, QList<UserID> audience,
                                              std::optional<QString> video, std::optional<MomentLinkPayload> link,
                                              qint64 lifetimeDays, Progress progress) = 0;
    // Sends the current epoch key and `history` older ones to each recipient.
    virtual QCoro::Task<void> sendMomentsKey(QList<UserID> recipients, qint64 history) = 0;
    virtual QCoro::Task<void> rotateMomentsEpoch(QString reason) = 0;
};

} // namespace tessarin
