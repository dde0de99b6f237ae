// Bringing one post's comments and likes into line with the server, keeping only what
// verifies; the post's author attests the comments it checked.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "Platform/Crypto/Ed25519.h"
#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Crypto/Moments.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/API/MomentRecords.h"
#include "TessarinKit/Moments/MomentCommentPayload.h"
#include "TessarinKit/Moments/MomentLikePayload.h"
#include "TessarinKit/Moments/MomentRows.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

namespace tessarin {

namespace {

// Fetches a post's comments and likes, stores what passes the checks, and then reconciles the
// comments stored earlier with those the server still has. A comment is parsed, checked against
// its commenter's signature and any attestation, and opened with the post's epoch key; a rejected
// one is skipped on its own. Likes are taken as a whole snapshot instead: one bad entry throws and
// the stored likes stay as they were. Checking needs both the post and its author's epoch key in
// the store.
constexpr qsizetype presenceChunk = 500;

struct ParsedComment {
    CommentID commentID;
    UserID commenter;
    // Kept beside the parsed header because verifying and opening take the bytes as they were
    // received, not a new encoding of them.
    QByteArray headerBytes;
    Moments::CommentHeader header;
    QByteArray sealed;
    QByteArray signature;
};

// Missing fields and throwing parsers both become nullopt, so one malformed entry does not end the
// loop over the others. Only the form is checked here; the signature comes later.
std::optional<ParsedComment> parse(const MomentCommentDTO& dto)
{
    try {
        const auto fields = MomentRows::sealedFields(dto.hdr, dto.ct, dto.sig);
        if (!fields)
            return std::nullopt;
        return ParsedComment{CommentID::fromHex(dto.commentId), UserID::fromHex(dto.commenter), (*fields)[0],
                             Moments::CommentHeader::parse((*fields)[0]), (*fields)[1], (*fields)[2]};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Shared by the checks on the liker, the post ID and the base64 text; a like with a wrong body
// gets its own message.
APIClient::APIError invalidLikes()
{
    return APIClient::APIError::decoding(QString::fromUtf8("点赞快照包含无效数据"));
}

} // namespace

// The stored IDs are listed before verification can add new ones. With A and B stored, C arriving
// now and the server confirming only A, the reconciliation gets A and B as checked and A as
// existing; C is in neither list.
QCoro::Task<void> MomentsEngine::syncMomentInteractions(PostID postID)
{
    QList<CommentID> checked;
    for (const MomentCommentRecord& comment : m_store.fetchMomentComments(postID))
        checked.append(comment.commentID);
    // This returns quietly when the post or its key is not stored, and the existence check below
    // still runs.
    co_await verifyMomentInteractions(postID);
    std::vector<CommentID> existing;
    // 1,200 IDs go out as 500, 500 and 200; with none stored, no request is sent.
    for (qsizetype start = 0; start < checked.size(); start += presenceChunk) {
        for (const CommentID& id : co_await m_api.existingMomentComments(checked.mid(start, presenceChunk), postID))
            existing.push_back(id);
    }
    // Reached only when every chunk was answered: a failed request throws before this, so
    // unanswered IDs are not taken for missing ones.
    m_store.reconcileMomentComments(postID, std::vector<CommentID>(checked.cbegin(), checked.cend()), existing);
}

QCoro::Task<void> MomentsEngine::verifyMomentInteractions(PostID postID)
{
    const std::optional<MomentPostRecord> post = m_store.fetchMomentPost(postID);
    if (!post)
        co_return;
    const std::optional<MomentEpochKeyRecord> key = m_store.fetchMomentEpochKey(post->authorUserID, post->epochID);
    if (!key)
        co_return;
    const CommentsResponse response = co_await m_api.momentComments(postID);
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    const LocalIdentity identity = *m_session.m_identity;
    const bool authorSide = post->authorUserID == identity.userID;
    QPointer<MomentsEngine> self(this);

    for (const MomentCommentDTO& dto : response.comments) {
        const std::optional<ParsedComment> comment = parse(dto);
        if (!comment)
            continue;
        // Every device checks the commenter's signature before it keeps a comment; the author's
        // attestation adds that the author saw the same signature.
        std::optional<crypto::Ed25519PublicKey> commenterKey;
        // A failed lookup leaves the key empty, which the check below treats like an unknown key:
        // the comment is skipped and the loop goes on.
        try {
            commenterKey = co_await signingKey(comment->commenter);
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
        // Must stay ahead of the attestation step, or the author would attest a signature it had
        // not checked.
        if (!commenterKey
            || !Moments::verifyComment(*commenterKey, comment->headerBytes, comment->sealed, comment->signature))
            continue;

        bool attested = false;
        if (authorSide) {
            if (!dto.attestation) {
                try {
                    const QByteArray attestation = Moments::signAttestation(identity.ikSig, comment->header.commentID,
                                                                            comment->commenter, comment->signature);
                    co_await m_api.attestMomentComment(comment->header.commentID, attestation);
                } catch (const std::exception&) {
                    // The next run attests again: the server still lists no attestation.
                }
                if (!self)
                    co_return;
            }
            // The author has just verified the signature itself, so its own row counts as attested
            // even if the request failed.
            attested = true;
        } else if (dto.attestation) {
            // For other readers, text that is not valid base64 or a missing author key still keeps
            // the comment, but unattested. An attestation that decodes and then fails against the
            // author's key drops the comment altogether.
            if (const std::optional<QByteArray> attestation = base64::decodeStrict(*dto.attestation)) {
                std::optional<crypto::Ed25519PublicKey> authorKey;
                try {
                    authorKey = co_await signingKey(post->authorUserID);
                } catch (const std::exception&) {
                }
                if (!self)
                    co_return;
                if (authorKey) {
                    if (!Moments::verifyAttestation(*authorKey, comment->header.commentID, comment->commenter,
                                                    comment->signature, *attestation))
                        continue;
                    attested = true;
                }
            }
        }

        MomentCommentPayload content;
        // Failing to open and failing to decode are treated alike: the comment is not stored.
        try {
            content = MomentCommentPayload::decode(Moments::openComment(key->mek, postID, comment->commentID,
                                                                        comment->commenter, comment->headerBytes,
                                                                        comment->sealed));
        } catch (const std::exception&) {
            continue;
        }
        MomentCommentRecord record;
        record.commentID = comment->commentID;
        record.postID = postID;
        record.commenterUserID = comment->commenter;
        // A default-constructed ID in the header stands for a comment that answers no other, so
        // the record's field stays unset.
        if (comment->header.replyToCommentID != CommentID())
            record.replyToCommentID = comment->header.replyToCommentID;
        record.createdAt = dto.createdAt;
        record.text = content.text;
        record.sigVerified = true;
        record.attested = attested;
        // Saved one by one, so these comments remain even when a bad like throws further down.
        m_store.saveMomentComment(record);
    }

    // Collected in full before the store is touched, so a throw in the loop leaves the earlier
    // likes in place.
    std::vector<MomentLikeRecord> likes;
    for (const MomentLikeDTO& dto : response.likes) {
        std::optional<UserID> liker;
        try {
            liker = UserID::fromHex(dto.liker);
        } catch (const std::exception&) {
            throw invalidLikes();
        }
        // The server may leave the post ID out; when present it must match the post asked for.
        if (dto.postId && *dto.postId != postID.hex())
            throw invalidLikes();
        const std::optional<QByteArray> sealed = base64::decodeStrict(dto.ct);
        if (!sealed)
            throw invalidLikes();
        const QByteArray body = Moments::openLike(key->mek, postID, *liker, *sealed);
        // The body is only checked and then dropped: the row keeps the post, the liker and the
        // time.
        if (!MomentLikePayload::isValid(body))
            throw APIClient::APIError::decoding(QString::fromUtf8("点赞内容验证失败"));
        likes.push_back({postID, *liker, dto.createdAt});
    }
    // An empty snapshot gets here too and replaces the stored likes with none.
    m_store.replaceMomentLikes(postID, likes);
}

} // namespace tessarin
