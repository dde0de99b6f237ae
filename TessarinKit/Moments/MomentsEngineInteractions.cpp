// Writing a comment, liking and unliking a post, and deleting a comment.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/Moments.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Moments/MomentCommentPayload.h"
#include "TessarinKit/Moments/MomentLikePayload.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

// Seals comments and likes under the epoch key of their post, sends them, and mirrors them in the
// local store; unliking and deleting a comment need no key. postWithKey finds the post and the key
// of its author and epoch, and throws the same error, carrying the user's own id, whether the post
// or the key is absent. The server is asked before the store is changed, so a refused request
// leaves the local data as it was. After each request the engine is checked through a QPointer
// before the store is used.
std::pair<MomentPostRecord, MomentEpochKeyRecord> MomentsEngine::postWithKey(const PostID& postID,
                                                                            const UserID& me) const
{
    const std::optional<MomentPostRecord> post = m_store.fetchMomentPost(postID);
    if (!post)
        throw MomentsError::noEpochKey(me);
    const std::optional<MomentEpochKeyRecord> key = m_store.fetchMomentEpochKey(post->authorUserID, post->epochID);
    if (!key)
        throw MomentsError::noEpochKey(me);
    return {*post, *key};
}

QCoro::Task<void> MomentsEngine::commentOnMoment(PostID postID, QString text, std::optional<CommentID> replyTo)
{
    co_await nextEventLoopTurn();
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    // A copy, because the session's identity can change during the request while the stored row
    // must still name the user who signed.
    const LocalIdentity identity = *m_session.m_identity;
    const auto [post, key] = postWithKey(postID, identity.userID);

    Moments::CommentHeader header;
    // The id is chosen here, so the server and the local row share it without reading anything
    // back from the reply.
    header.commentID = CommentID::random();
    header.postID = postID;
    header.authorUID = post.authorUserID;
    header.commenterUID = identity.userID;
    header.epochID = static_cast<quint32>(post.epochID);
    header.createdAt = now();
    if (replyTo)
        header.replyToCommentID = *replyTo;
    // Encoded once: sealing, signing and sending must all use the same bytes, or the signature
    // would not match what was sent.
    const QByteArray headerBytes = header.encode();
    const QByteArray sealed = Moments::sealComment(key.mek, postID, header.commentID, identity.userID, headerBytes,
                                                   MomentCommentPayload{text}.encoded());
    // The signature covers the header and the sealed text, so sealing has to come first.
    const QByteArray signature = Moments::signComment(identity.ikSig, headerBytes, sealed);
    QPointer<MomentsEngine> self(this);
    co_await m_api.postMomentComment(postID, header.commentID, headerBytes, sealed, signature);
    // A session that ended meanwhile took this engine and its store with it.
    if (!self)
        throw OperationCancelled();

    MomentCommentRecord record;
    record.commentID = header.commentID;
    record.postID = postID;
    record.commenterUserID = identity.userID;
    record.replyToCommentID = replyTo;
    record.createdAt = header.createdAt;
    record.text = text;
    // No check is needed for a signature made a few lines above.
    record.sigVerified = true;
    // True at once when the user comments on their own post; on another author's post the row
    // starts out unattested.
    record.attested = post.authorUserID == identity.userID;
    m_store.saveMomentComment(record);
}

QCoro::Task<void> MomentsEngine::likeMoment(PostID postID, bool liked)
{
    co_await nextEventLoopTurn();
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    const LocalIdentity identity = *m_session.m_identity;
    QPointer<MomentsEngine> self(this);
    // Unliking comes before the key lookup, so it also works when the post or its key is not
    // stored here.
    if (!liked) {
        co_await m_api.unlikeMoment(postID);
        if (!self)
            throw OperationCancelled();
        m_store.removeMomentLike(postID, identity.userID);
        co_return;
    }
    // Looked up before the request, so a missing key throws without the server having seen a like.
    const MomentEpochKeyRecord key = postWithKey(postID, identity.userID).second;
    const QByteArray sealed = Moments::sealLike(key.mek, postID, identity.userID, MomentLikePayload::plaintext());
    co_await m_api.likeMoment(postID, sealed);
    if (!self)
        throw OperationCancelled();
    m_store.saveMomentLike({postID, identity.userID, now()});
}

QCoro::Task<void> MomentsEngine::deleteMomentComment(CommentID commentID, PostID postID)
{
    co_await nextEventLoopTurn();
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    const UserID me = m_session.m_identity->userID;
    const std::optional<MomentPostRecord> post = m_store.fetchMomentPost(postID);
    if (!post)
        throw MomentCommentDeletionError(MomentCommentDeletionError::Kind::unavailable);
    std::optional<MomentCommentRecord> comment;
    // Searching among the comments of this post means that a comment id paired with the wrong post
    // is reported as unavailable.
    for (const MomentCommentRecord& stored : m_store.fetchMomentComments(postID)) {
        if (stored.commentID == commentID)
            comment = stored;
    }
    if (!comment)
        throw MomentCommentDeletionError(MomentCommentDeletionError::Kind::unavailable);
    // A comment may be deleted by the person who wrote it or by the author of the post; anyone
    // else is refused before a request goes out.
    if (comment->commenterUserID != me && post->authorUserID != me)
        throw MomentCommentDeletionError(MomentCommentDeletionError::Kind::notAllowed);
    QPointer<MomentsEngine> self(this);
    // A 404 counts as success only with the code not_found. With another code it is rethrown and
    // the local comment stays.
    try {
        co_await m_api.deleteMomentComment(commentID, postID);
    } catch (const APIClient::APIError& error) {
        // Already gone on the server: remove the local copy all the same.
        if (error.kind() != APIClient::APIError::Kind::http || error.status() != 404
            || error.code() != QLatin1String("not_found"))
            throw;
    }
    if (!self)
        throw OperationCancelled();
    m_store.deleteMomentComment(commentID, postID);
}

} // namespace tessarin
