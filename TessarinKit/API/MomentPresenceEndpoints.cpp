// Which of the locally held comments and posts still exist on the server, and comment deletion.
#include "TessarinKit/API/APIClient.h"

#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinKit/API/EndpointSupport.h"

#include <QSet>

namespace tessarin {

namespace {
// Applies to both presence calls. A list of exactly 500 is sent and one of 501 is refused before
// any request.
constexpr qsizetype kMaxIdsPerRequest = 500;

// Parses the server's ids and refuses any that was not asked about.
template <typename Tag>
QList<TypedID<Tag>> requestedOnly(const QList<QString>& texts, const QList<TypedID<Tag>>& asked,
                                  const QString& unrequestedText)
{
    QList<TypedID<Tag>> parsed;
    parsed.reserve(texts.size());
    for (const QString& text : texts)
        parsed.append(TypedID<Tag>::fromHex(text));
    // Built once so that checking each answered id is a hash lookup and not a walk over up to 500
    // entries.
    const QSet<TypedID<Tag>> askedSet(asked.cbegin(), asked.cend());
    for (const TypedID<Tag>& id : parsed) {
        // One foreign id rejects the whole answer. If a and b were asked, an answer of a and c
        // throws, while a and a passes with both copies kept in the server's order.
        if (!askedSet.contains(id))
            throw APIClient::APIError::decoding(unrequestedText);
    }
    return parsed;
}
} // namespace

QCoro::Task<void> APIClient::deleteMomentComment(CommentID commentID, PostID postID)
{
    // The path puts the post first although the parameters put the comment first. The two-argument
    // arg fills both places in one pass.
    co_await send(QStringLiteral("DELETE"),
                  QStringLiteral("/v1/moments/%1/comments/%2").arg(postID.hex(), commentID.hex()), std::nullopt, {},
                  true);
}

QCoro::Task<QList<CommentID>> APIClient::existingMomentComments(QList<CommentID> commentIDs, PostID postID)
{
    if (commentIDs.size() > kMaxIdsPerRequest) {
        // A QCoro task starts running as soon as it is called. Awaiting first keeps the failure
        // from being raised while the caller is still inside the call.
        co_await nextEventLoopTurn();
        throw APIError::decoding(QStringLiteral("评论存在性请求超出上限"));
    }
    const QString path = QStringLiteral("/v1/moments/%1/comments/presence").arg(postID.hex());
    // An empty list is still sent here, unlike in deletedMomentPosts.
    const QJsonObject body{{QStringLiteral("commentIds"), api::hexArray(commentIDs)}};
    const Response response = co_await send(QStringLiteral("POST"), path, body, {}, true);
    const QList<QString> existing = api::decodeResponse(path, response.body, [](const JsonReader& json) {
        return json.stringArray(QStringLiteral("existingCommentIds"));
    });
    co_return requestedOnly(existing, commentIDs, QStringLiteral("评论存在性响应包含未请求的标识"));
}

QCoro::Task<QList<PostID>> APIClient::deletedMomentPosts(QList<PostID> postIDs)
{
    if (postIDs.size() > kMaxIdsPerRequest) {
        co_await nextEventLoopTurn();
        throw APIError::decoding(QStringLiteral("动态删除状态请求超出上限"));
    }
    // With nothing to ask about, the answer is known without a request.
    if (postIDs.isEmpty())
        co_return QList<PostID>{};
    const QString path = QStringLiteral("/v1/moments/posts/deleted");
    const QJsonObject body{{QStringLiteral("postIds"), api::hexArray(postIDs)}};
    const Response response = co_await send(QStringLiteral("POST"), path, body, {}, true);
    const QList<QString> deleted = api::decodeResponse(
        path, response.body, [](const JsonReader& json) { return json.stringArray(QStringLiteral("deletedPostIds")); });
    const QList<PostID> parsed = requestedOnly(deleted, postIDs, QStringLiteral("动态删除状态响应包含未请求的标识"));
    // The set drops repeated ids and also loses the order: an answer of a, a, b returns a and b in
    // either order. Callers must not rely on positions.
    const QSet<PostID> distinct(parsed.cbegin(), parsed.cend());
    co_return QList<PostID>(distinct.cbegin(), distinct.cend());
}

} // namespace tessarin
