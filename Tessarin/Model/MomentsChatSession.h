#pragma once

#include "Tessarin/Model/MomentsSession.h"

namespace tessarin {

class ChatSession;

// The model's moments operations over the session's moments engine.
class MomentsChatSession final : public MomentsSession {
public:
    explicit MomentsChatSession(ChatSession& session) : m_session(session) {}

    QCoro::Task<int> momentTimeline(qint64 before, qint64 limit, bool reconcileDeletions,
                                    std::stop_token stop) override;
    QCoro::Task<void> syncMomentInteractions(PostID postID) override;
    QCoro::Task<int> downloadMomentImages(ImageAttempt onEach) override;
    QCoro::Task<void> momentImage(BlobID blobID) override;
    QCoro::Task<void> likeMoment(PostID postID, bool liked) override;
    QCoro::Task<void> commentOnMoment(PostID postID, QString text, std::optional<CommentID> replyTo) override;
    QCoro::Task<void> deleteMomentComment(CommentID commentID, PostID postID) override;
    QCoro::Task<void> deleteMomentPost(PostID postID) override;
    QCoro::Task<PostID> publishMoment(std::optional<QString> text, QStringList images, QList<UserID> audience,
                                      std::optional<QString> video, std::optional<MomentLinkPayload> link,
                                      qint64 lifetimeDays, Progress progress) override;
    QCoro::Task<void> sendMomentsKey(QList<UserID> recipients, qint64 history) override;
    QCoro::Task<void> rotateMomentsEpoch(QString reason) override;

private:
    ChatSession& m_session;
};

} // namespace tessarin
