// Moments posts, comments, attestations and likes; the server only stores sealed items.
#include "TessarinKit/API/APIClient.h"

#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/EndpointSupport.h"
#include "TessarinKit/API/MomentRecords.h"
#include "TessarinKit/API/TimelinePageScan.h"

namespace tessarin {

namespace {
const QString kMomentsPath = QStringLiteral("/v1/moments");

QString postPath(const PostID& post)
{
    // The shared prefix for calls on one post, which append their own suffix. A post whose hex is
    // ab12 gives /v1/moments/ab12, and its like is at /v1/moments/ab12/like.
    return kMomentsPath + QLatin1Char('/') + post.hex();
}
} // namespace

// Arguments are taken by value so that they live in the coroutine frame. A reference could dangle
// once the caller moves on while the request is waiting.
QCoro::Task<void> APIClient::publishMoment(PostID postID, quint32 epochID, QByteArray header, QByteArray ciphertext,
                                           QByteArray signature, QList<UserID> audience, qint64 expiresAt)
{
    const QJsonObject body{
        {QStringLiteral("postId"), postID.hex()},
        {QStringLiteral("epochId"), qint64(epochID)},
        {QStringLiteral("hdr"), base64::encode(header)},
        {QStringLiteral("ct"), base64::encode(ciphertext)},
        {QStringLiteral("sig"), base64::encode(signature)},
        {QStringLiteral("audience"), api::hexArray(audience)},
        {QStringLiteral("expiresAt"), expiresAt},
    };
    co_await send(QStringLiteral("POST"), kMomentsPath, body, {}, true);
}

QCoro::Task<QList<APIClient::MomentPostDTO>> APIClient::momentTimeline(qint64 before, qint64 limit, std::stop_token stop)
{
    QueryItems query{{QStringLiteral("limit"), QString::number(limit)}};
    // A before below 1 means no upper bound and is left out: limit 20 with before 0 sends only the
    // limit. The limit itself goes out unchecked.
    if (before >= 1)
        query.append({QStringLiteral("before"), QString::number(before)});
    // The empty braces after true fill the accepted-status parameter, so that the stop token can
    // be passed behind it.
    const Response response = co_await send(QStringLiteral("GET"), kMomentsPath, std::nullopt, query, true, {}, stop);
    // A page of the plain shape is read without a JSON document, a feed refresh reading many.
    if (std::optional<QList<MomentPostDTO>> posts = scanTimelinePage(response.body))
        co_return std::move(*posts);
    // The scan giving up does not mean the page is bad, only that it is not of the plain shape.
    // The strict reader then decides from the same bytes, and errors are raised here alone.
    co_return api::decodeResponse(kMomentsPath, response.body, [](const JsonReader& json) {
        return json.objectArray<MomentPostDTO>(QStringLiteral("posts"), MomentPostDTO::fromJson);
    });
}

QCoro::Task<void> APIClient::deleteMoment(PostID postID)
{
    co_await send(QStringLiteral("DELETE"), postPath(postID), std::nullopt, {}, true);
}

QCoro::Task<void> APIClient::postMomentComment(PostID postID, CommentID commentID, QByteArray header,
                                               QByteArray ciphertext, QByteArray signature)
{
    const QJsonObject body{
        {QStringLiteral("commentId"), commentID.hex()},
        {QStringLiteral("hdr"), base64::encode(header)},
        {QStringLiteral("ct"), base64::encode(ciphertext)},
        {QStringLiteral("sig"), base64::encode(signature)},
    };
    // The comment id is chosen by the caller and sent in the body, so the path names only the
    // post.
    co_await send(QStringLiteral("POST"), postPath(postID) + QStringLiteral("/comments"), body, {}, true);
}

QCoro::Task<APIClient::CommentsResponse> APIClient::momentComments(PostID postID)
{
    const QString path = postPath(postID) + QStringLiteral("/comments");
    const Response response = co_await send(QStringLiteral("GET"), path, std::nullopt, {}, true);
    // One answer carries both comments and likes, and both lists must decode for the call to
    // succeed.
    co_return api::decodeResponse(path, response.body, CommentsResponse::fromJson);
}

QCoro::Task<void> APIClient::attestMomentComment(CommentID commentID, QByteArray attestation)
{
    const QJsonObject body{{QStringLiteral("attestation"), base64::encode(attestation)}};
    // The path is built from the comment id alone, so the caller needs no post id here.
    co_await send(QStringLiteral("POST"), QStringLiteral("/v1/moments/comments/%1/attest").arg(commentID.hex()), body,
                  {}, true);
}

QCoro::Task<void> APIClient::likeMoment(PostID postID, QByteArray ciphertext)
{
    const QJsonObject body{{QStringLiteral("ct"), base64::encode(ciphertext)}};
    co_await send(QStringLiteral("PUT"), postPath(postID) + QStringLiteral("/like"), body, {}, true);
}

QCoro::Task<void> APIClient::unlikeMoment(PostID postID)
{
    // Only the post is named, since a like has no id of its own in these calls.
    co_await send(QStringLiteral("DELETE"), postPath(postID) + QStringLiteral("/like"), std::nullopt, {}, true);
}

QCoro::Task<bool> APIClient::momentKeyAccess(PostID postID, UserID user, qint64 epochID)
{
    const QString path = postPath(postID) + QStringLiteral("/key-access/") + user.hex();
    const Response response = co_await send(QStringLiteral("GET"), path, std::nullopt, {}, true);
    co_return api::decodeResponse(path, response.body, [epochID](const JsonReader& json) {
        const bool allowed = json.boolean(QStringLiteral("allowed"));
        const qint64 epoch = json.int64(QStringLiteral("epochId"));
        // Access counts only for the epoch asked about. With epochID 5, an answer of allowed true
        // and epochId 6 gives false. A missing key throws instead of giving false, so a caller can
        // tell a refusal from a broken answer.
        return allowed && epoch == epochID;
    });
}

} // namespace tessarin
