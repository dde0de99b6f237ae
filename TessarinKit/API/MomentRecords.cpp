/*
 * Converts moments posts, comments and likes between JSON and plain records, keeping sealed fields
 * as text. Reading accepts both the current and the older name of a comment's or like's author,
 * while writing uses the current name, so a record read in the old form is written in the new one.
 * Optional fields are written only when set, which lets them read back as none. A comments answer
 * is built from the comment and like readers.
 */
#include "TessarinKit/API/MomentRecords.h"

namespace tessarin {

namespace {
// A null counts as absent, so a null current key falls back to the legacy one. A current key of
// the wrong type throws and does not fall back. When neither is there, the error names the legacy
// key.
QString currentOrLegacy(const JsonReader& json, const QString& current, const QString& legacy)
{
    if (json.has(current))
        return json.string(current);
    return json.string(legacy);
}
} // namespace

MomentPostDTO MomentPostDTO::fromJson(const JsonReader& json)
{
    // Filled by position, so the order must follow the member declarations; five of the seven are
    // strings and a swap would still compile.
    return MomentPostDTO{json.string(QStringLiteral("postId")), json.string(QStringLiteral("authorUid")),
                         json.int64(QStringLiteral("epochId")), json.string(QStringLiteral("hdr")),
                         json.string(QStringLiteral("ct")),     json.string(QStringLiteral("sig")),
                         json.int64(QStringLiteral("createdAt"))};
}

QJsonObject MomentPostDTO::toJson() const
{
    return QJsonObject{
        {QStringLiteral("postId"), postId}, {QStringLiteral("authorUid"), authorUid},
        {QStringLiteral("epochId"), epochId}, {QStringLiteral("hdr"), hdr},
        {QStringLiteral("ct"), ct},           {QStringLiteral("sig"), sig},
        {QStringLiteral("createdAt"), createdAt},
    };
}

MomentCommentDTO MomentCommentDTO::fromJson(const JsonReader& json)
{
    MomentCommentDTO comment;
    comment.commentId = json.string(QStringLiteral("commentId"));
    comment.postId = json.string(QStringLiteral("postId"));
    comment.commenter = currentOrLegacy(json, QStringLiteral("commenterUid"), QStringLiteral("commenter"));
    comment.hdr = json.string(QStringLiteral("hdr"));
    comment.ct = json.string(QStringLiteral("ct"));
    comment.sig = json.string(QStringLiteral("sig"));
    // A comment without an attestation is valid and reads as none, so callers must test for it
    // before use.
    comment.attestation = json.optionalString(QStringLiteral("attestation"));
    comment.createdAt = json.int64(QStringLiteral("createdAt"));
    return comment;
}

QJsonObject MomentCommentDTO::toJson() const
{
    QJsonObject out{
        {QStringLiteral("commentId"), commentId}, {QStringLiteral("postId"), postId},
        {QStringLiteral("commenterUid"), commenter}, {QStringLiteral("hdr"), hdr},
        {QStringLiteral("ct"), ct},                  {QStringLiteral("sig"), sig},
        {QStringLiteral("createdAt"), createdAt},
    };
    // The key is left out when there is no attestation. An attestation that is set but empty is
    // still written, which keeps the two cases apart.
    if (attestation)
        out.insert(QStringLiteral("attestation"), *attestation);
    return out;
}

MomentLikeDTO MomentLikeDTO::fromJson(const JsonReader& json)
{
    MomentLikeDTO like;
    // Unlike in a comment, the post id may be missing from a like, so callers may have to take it
    // from the request they made.
    like.postId = json.optionalString(QStringLiteral("postId"));
    like.liker = currentOrLegacy(json, QStringLiteral("likerUid"), QStringLiteral("liker"));
    like.ct = json.string(QStringLiteral("ct"));
    like.createdAt = json.int64(QStringLiteral("createdAt"));
    return like;
}

QJsonObject MomentLikeDTO::toJson() const
{
    QJsonObject out{{QStringLiteral("likerUid"), liker}, {QStringLiteral("ct"), ct}, {QStringLiteral("createdAt"), createdAt}};
    if (postId)
        out.insert(QStringLiteral("postId"), *postId);
    return out;
}

CommentsResponse CommentsResponse::fromJson(const JsonReader& json)
{
    // Both arrays are required. A post without likes must still send [], as a missing list throws.
    return CommentsResponse{
        json.objectArray<MomentCommentDTO>(QStringLiteral("comments"), MomentCommentDTO::fromJson),
        json.objectArray<MomentLikeDTO>(QStringLiteral("likes"), MomentLikeDTO::fromJson)};
}

} // namespace tessarin
