/*
 * Stores posts with their comments and likes and serves them to the people in a post's audience.
 * m_posts owns the posts, m_timeline orders pointers to them for paging, and comments and likes
 * refer to a post by its id, so publishing, deleting and loading must keep these in step. Handlers
 * that act for a reader go through visiblePost, which applies expiry and audience. Changes end in
 * announce, which marks the state changed and informs the hub. save and load turn the stored state
 * into JSON and back.
 */
#include "tools/testserver/MomentService.h"

#include "tools/testserver/ApiError.h"
#include "tools/testserver/DeliveryHub.h"
#include "tools/testserver/JsonReader.h"
#include "tools/testserver/PathIds.h"
#include "tools/testserver/Router.h"
#include "tools/testserver/ServerContext.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/WireBytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace tessarin::testserver {

namespace {

// Lenient, unlike JsonReader::ids: a value that is no array gives an empty list, and nothing is
// checked as an identifier. It reads saved state, not request bodies.
QStringList idsFromJson(const QJsonValue& value)
{
    QStringList ids;
    for (const QJsonValue id : value.toArray())
        ids.append(id.toString());
    return ids;
}

} // namespace

void MomentService::addRoutes(Router& router)
{
    using A = Router::Access;
    // Takes a pointer to a member function and binds it to this service, so the service must
    // outlive the router's use of the handlers.
    const auto add = [&](const char* method, const char* path, Reply (MomentService::*handler)(const Request&)) {
        router.add(QString::fromLatin1(method), QString::fromLatin1(path), A::Token,
                   [this, handler](const Request& r) { return (this->*handler)(r); });
    };
    // Fixed paths before the ones with a post id in the same place.
    add("POST", "/v1/moments/posts/deleted", &MomentService::deletedPosts);
    // Here pathId index 0 is the comment id. In the routes below that hold a post id, index 0 is
    // the post, and index 1 is the comment or, for key-access, the user.
    add("POST", "/v1/moments/comments/*/attest", &MomentService::attest);
    add("POST", "/v1/moments", &MomentService::publish);
    add("GET", "/v1/moments", &MomentService::timeline);
    add("DELETE", "/v1/moments/*", &MomentService::removePost);
    add("POST", "/v1/moments/*/comments", &MomentService::comment);
    add("GET", "/v1/moments/*/comments", &MomentService::comments);
    add("POST", "/v1/moments/*/comments/presence", &MomentService::commentPresence);
    add("DELETE", "/v1/moments/*/comments/*", &MomentService::removeComment);
    add("PUT", "/v1/moments/*/like", &MomentService::like);
    add("DELETE", "/v1/moments/*/like", &MomentService::unlike);
    add("GET", "/v1/moments/*/key-access/*", &MomentService::keyAccess);
}

// An expiresAt of zero or below means the post never expires. Otherwise it stops being live at the
// exact millisecond given. Expired posts are only hidden by this test; it removes nothing.
bool MomentService::isLive(const Post& post) const
{
    return post.expiresAt <= 0 || post.expiresAt > ServerContext::now();
}

// The control pointer may be null, hence the test before use. When its switch is on, the audience
// no longer matters, but callers still apply isLive themselves.
bool MomentService::canSee(const Post& post, const QString& userId) const
{
    if (m_context.control && m_context.control->serveEveryPostToEveryone())
        return true;
    return post.authorUid == userId || post.audience.contains(userId);
}

// A missing, an expired and a hidden post give the same 404, so the answer does not tell a reader
// which it was. The reference points into m_posts and holds until that post is erased.
const MomentService::Post& MomentService::visiblePost(const Request& request, const QString& postId) const
{
    const auto it = m_posts.find(postId);
    if (it == m_posts.end() || !isLive(it->second) || !canSee(it->second, request.who().userId))
        throw ApiError::notFound();
    return it->second;
}

// Posts, comments and likes share this counter. If the last value was 1000 and the clock still
// says 1000, the result is 1001; if the clock then falls back to 900, the next is 1002.
qint64 MomentService::nextCreatedAt()
{
    // Strictly increasing, so the "before" cursor never skips a post made in the same millisecond.
    m_lastCreatedAt = std::max(ServerContext::now(), m_lastCreatedAt + 1);
    return m_lastCreatedAt;
}

// Called after the change itself. The author is added because the audience list need not contain
// them, and the acting device's id goes along to the hub.
void MomentService::announce(const Post& post, const Request& request)
{
    m_context.markChanged();
    m_context.hub->momentsChanged(post.audience + QStringList{post.authorUid}, request.who().deviceId);
}

Reply MomentService::publish(const Request& request)
{
    const JsonReader body(request.body);
    Post post;
    post.postId = body.id(QStringLiteral("postId"));
    // The author comes from the request's token, not from the body, so a client cannot publish
    // under another user's id.
    post.authorUid = request.who().userId;
    post.epochId = body.integer(QStringLiteral("epochId"), 0, std::numeric_limits<quint32>::max());
    post.hdr = body.bytes(QStringLiteral("hdr"));
    post.ct = body.bytes(QStringLiteral("ct"));
    post.sig = body.bytes(QStringLiteral("sig"));
    post.audience = body.ids(QStringLiteral("audience"));
    // The full 64-bit range is allowed because zero and negative values are meaningful: isLive
    // reads them as "no expiry".
    post.expiresAt = body.integer(QStringLiteral("expiresAt"), std::numeric_limits<qint64>::min(),
                                  std::numeric_limits<qint64>::max());
    // Ids of deleted posts stay reserved, so a deleted post cannot come back under its old id with
    // other content.
    if (m_posts.contains(post.postId) || m_deletedPostIds.contains(post.postId))
        throw ApiError(409, QStringLiteral("post_exists"), QStringLiteral("post id already in use"));
    // Stamped after the checks, so a refused request does not advance the counter.
    post.createdAt = nextCreatedAt();
    // Copied before the move below, which empties post; the id is needed once as the map key and
    // again for the timeline.
    const QString postId = post.postId;
    // The timeline keeps the address of the stored post, so it must be taken from the map entry,
    // not from the local. Whoever erases a post must erase its timeline entry as well.
    Post& stored = m_posts.emplace(postId, std::move(post)).first->second;
    m_timeline.emplace(std::pair{stored.createdAt, postId}, &stored);
    announce(stored, request);
    return Reply::noContent();
}

Reply MomentService::timeline(const Request& request)
{
    bool ok = false;
    // A missing, malformed or non-positive limit falls back to the default page size, and a larger
    // one is cut to the maximum; neither is an error.
    int limit = request.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
    if (!ok || limit < 1)
        limit = defaultPageSize;
    limit = std::min(limit, maxPageSize);
    const qint64 before = request.query.queryItemValue(QStringLiteral("before")).toLongLong(&ok);
    // Without a valid positive cursor, the listing starts at the beginning of the timeline.
    const bool paged = ok && before >= 1;

    // A post's listing never changes, so it is written out once, not on every page.
    QByteArray page = QByteArrayLiteral("{\"posts\":[");
    // Counts the posts written, not the entries visited, so expired or hidden posts do not shorten
    // the page.
    int listed = 0;
    // The timeline is ordered by createdAt and then id, so lower_bound jumps to the cursor without
    // walking the earlier entries.
    const auto first = paged ? m_timeline.lower_bound({before, QString()}) : m_timeline.cbegin();
    for (auto entry = first; entry != m_timeline.cend() && listed < limit; ++entry) {
        Post* post = entry->second;
        if (!isLive(*post) || !canSee(*post, request.who().userId))
            continue;
        // Filled the first time a post is listed and then shared by all readers, so it must hold
        // nothing that depends on who asks. Audience and expiry are left out. Code that made one
        // of these fields editable would also have to clear the cached listing.
        if (post->listing.isEmpty()) {
            post->listing = QJsonDocument(QJsonObject{{QStringLiteral("postId"), post->postId},
                                                      {QStringLiteral("authorUid"), post->authorUid},
                                                      {QStringLiteral("epochId"), post->epochId},
                                                      {QStringLiteral("hdr"), b64(post->hdr)},
                                                      {QStringLiteral("ct"), b64(post->ct)},
                                                      {QStringLiteral("sig"), b64(post->sig)},
                                                      {QStringLiteral("createdAt"), post->createdAt}})
                                .toJson(QJsonDocument::Compact);
        }
        // The old count decides on the comma: the first post sees 0 and gets none, later ones get
        // one before them.
        if (listed++ > 0)
            page += ',';
        page += post->listing;
    }
    page += "]}";
    // The page is already finished JSON, put together from the cached pieces, so it is sent as
    // bytes instead of being parsed and written again.
    return Reply::bytes(std::move(page), QByteArrayLiteral("application/json"));
}

// Looks the post up directly rather than through visiblePost, so an author can still delete a post
// that has expired.
Reply MomentService::removePost(const Request& request)
{
    const QString postId = pathId(request, 0);
    const auto it = m_posts.find(postId);
    if (it == m_posts.end())
        throw ApiError::notFound();
    if (it->second.authorUid != request.who().userId)
        throw ApiError::forbidden();
    // Moved out before the entry is erased, because announce still needs the audience and the
    // author afterwards.
    const Post post = std::move(it->second);
    // The timeline entry holds a pointer to the post, so it goes first. Its key is rebuilt from
    // createdAt and the id, which is why createdAt must not change after publishing.
    m_timeline.erase({post.createdAt, postId});
    m_posts.erase(it);
    // Comments are keyed by their own id, so finding those of one post takes a pass over all of
    // them. Likes are grouped by post and go in one step.
    m_comments.removeIf([&](const auto& entry) { return entry.value().postId == postId; });
    m_likes.remove(postId);
    // Remembered so that publish refuses the id from now on.
    m_deletedPostIds.append(postId);
    announce(post, request);
    return Reply::noContent();
}

Reply MomentService::comment(const Request& request)
{
    const Post& post = visiblePost(request, pathId(request, 0));
    const JsonReader body(request.body);
    Comment comment;
    comment.commentId = body.id(QStringLiteral("commentId"));
    comment.postId = post.postId;
    comment.commenterUid = request.who().userId;
    comment.hdr = body.bytes(QStringLiteral("hdr"));
    comment.ct = body.bytes(QStringLiteral("ct"));
    comment.sig = body.bytes(QStringLiteral("sig"));
    // Comment ids are unique across all posts, not just within one, since m_comments has a single
    // key space. Unlike post ids, the id of a removed comment can be used again.
    if (m_comments.contains(comment.commentId))
        throw ApiError(409, QStringLiteral("comment_exists"), QStringLiteral("comment id already in use"));
    comment.createdAt = nextCreatedAt();
    m_comments.insert(comment.commentId, comment);
    announce(post, request);
    return Reply::noContent();
}

Reply MomentService::comments(const Request& request)
{
    const Post& post = visiblePost(request, pathId(request, 0));
    // Pointers avoid copying the comments; they stay valid because nothing in this handler adds or
    // removes any.
    QList<const Comment*> list;
    for (const Comment& entry : m_comments) {
        if (entry.postId == post.postId)
            list.append(&entry);
    }
    // The hash has no useful order. nextCreatedAt gives each new comment its own stamp, so the
    // sort needs no tie-breaker.
    std::sort(list.begin(), list.end(), [](const Comment* a, const Comment* b) { return a->createdAt < b->createdAt; });
    QJsonArray comments;
    for (const Comment* entry : list) {
        QJsonObject object{{QStringLiteral("commentId"), entry->commentId},
                           {QStringLiteral("postId"), entry->postId},
                           {QStringLiteral("commenterUid"), entry->commenterUid},
                           {QStringLiteral("hdr"), b64(entry->hdr)},
                           {QStringLiteral("ct"), b64(entry->ct)},
                           {QStringLiteral("sig"), b64(entry->sig)},
                           {QStringLiteral("createdAt"), entry->createdAt}};
        // The key is left out until the post's author has attested, so a client can tell "not
        // attested" from an empty attestation.
        if (entry->attestation)
            object.insert(QStringLiteral("attestation"), b64(*entry->attestation));
        comments.append(object);
    }
    QJsonArray likes;
    for (const Like& entry : m_likes.value(post.postId)) {
        likes.append(QJsonObject{{QStringLiteral("postId"), post.postId},
                                 {QStringLiteral("likerUid"), entry.likerUid},
                                 {QStringLiteral("ct"), b64(entry.ct)},
                                 {QStringLiteral("createdAt"), entry.createdAt}});
    }
    return Reply::json({{QStringLiteral("comments"), comments}, {QStringLiteral("likes"), likes}});
}

Reply MomentService::removeComment(const Request& request)
{
    const QString postId = pathId(request, 0);
    const QString commentId = pathId(request, 1);
    const auto post = m_posts.find(postId);
    const auto comment = m_comments.constFind(commentId);
    // A comment that exists under another post counts as not found, so the two ids in the path
    // must belong together. Expiry is not tested, so comments on expired posts can still be
    // removed.
    if (post == m_posts.end() || comment == m_comments.cend() || comment->postId != postId)
        throw ApiError::notFound();
    // The commenter or the post's author may remove a comment.
    if (comment->commenterUid != request.who().userId && post->second.authorUid != request.who().userId)
        throw ApiError::forbidden();
    // The comment iterator is invalid after this line; what follows uses only the post.
    m_comments.remove(commentId);
    announce(post->second, request);
    return Reply::noContent();
}

// The path names just the comment; the post is found through it. An expired post gives 404 even to
// its author, because visiblePost tests expiry first.
Reply MomentService::attest(const Request& request)
{
    const auto comment = m_comments.find(pathId(request, 0));
    if (comment == m_comments.end())
        throw ApiError::notFound();
    const Post& post = visiblePost(request, comment->postId);
    if (post.authorUid != request.who().userId)
        throw ApiError::forbidden();
    // A second attestation replaces the first. If the body is bad, the reader throws before the
    // assignment and the old value stays.
    comment->attestation = JsonReader(request.body).bytes(QStringLiteral("attestation"));
    announce(post, request);
    return Reply::noContent();
}

Reply MomentService::like(const Request& request)
{
    const Post& post = visiblePost(request, pathId(request, 0));
    // Read before m_likes is touched, so a bad body does not leave an empty entry for the post.
    const QByteArray ct = JsonReader(request.body).bytes(QStringLiteral("ct"));
    // Keyed by user, so there is at most one like per user and post; liking again replaces the
    // ciphertext and the time.
    m_likes[post.postId].insert(request.who().userId, {request.who().userId, ct, nextCreatedAt()});
    announce(post, request);
    return Reply::noContent();
}

Reply MomentService::unlike(const Request& request)
{
    const Post& post = visiblePost(request, pathId(request, 0));
    auto likes = m_likes.find(post.postId);
    // Removing a like that is not there still succeeds, but nothing has changed then, so nothing
    // is announced.
    if (likes != m_likes.end() && likes->remove(request.who().userId))
        announce(post, request);
    return Reply::noContent();
}

Reply MomentService::commentPresence(const Request& request)
{
    const QString postId = pathId(request, 0);
    const QStringList asked = JsonReader(request.body).ids(QStringLiteral("commentIds"));
    if (asked.size() > maxQueryIds)
        throw ApiError::badRequest(QStringLiteral("at most 500 comment ids"));
    QJsonArray existing;
    // An unknown post is answered with an empty list, while an expired or hidden one makes
    // visiblePost throw 404; the call is there for that check alone and its result is dropped.
    if (m_posts.contains(postId)) {
        visiblePost(request, postId);
        // An id asked twice is answered once, and the answer keeps the order of the question. Ids
        // of comments under other posts are left out.
        QSet<QString> seen;
        for (const QString& commentId : asked) {
            const auto comment = m_comments.constFind(commentId);
            if (comment != m_comments.cend() && comment->postId == postId && !seen.contains(commentId)) {
                seen.insert(commentId);
                existing.append(commentId);
            }
        }
    }
    return Reply::json({{QStringLiteral("existingCommentIds"), existing}});
}

Reply MomentService::deletedPosts(const Request& request)
{
    const QStringList asked = JsonReader(request.body).ids(QStringLiteral("postIds"));
    if (asked.size() > maxQueryIds)
        throw ApiError::badRequest(QStringLiteral("at most 500 post ids"));
    // A post that is gone for any reason (deleted, expired, never here) counts as deleted.
    QSet<QString> deleted;
    // The set drops duplicates but also the order, so callers must match the answer by id, not by
    // position.
    for (const QString& postId : asked) {
        const auto post = m_posts.find(postId);
        if (post == m_posts.end() || !isLive(post->second))
            deleted.insert(postId);
    }
    QJsonArray ids;
    for (const QString& postId : deleted)
        ids.append(postId);
    return Reply::json({{QStringLiteral("deletedPostIds"), ids}});
}

Reply MomentService::keyAccess(const Request& request)
{
    const auto found = m_posts.find(pathId(request, 0));
    const QString userId = pathId(request, 1);
    // Only the author asks whether a reader may have the post's key.
    if (found == m_posts.end() || found->second.authorUid != request.who().userId)
        throw ApiError::notFound();
    const Post& post = found->second;
    // Tests the audience directly instead of canSee, so the switch that serves posts to everyone
    // does not alter this answer. Expiry plays no part either.
    const bool allowed = post.audience.contains(userId) || post.authorUid == userId;
    return Reply::json({{QStringLiteral("allowed"), allowed}, {QStringLiteral("epochId"), post.epochId}});
}

// The cached listing is not saved, since timeline can rebuild it from the other fields. Likes are
// flattened into one array, so each carries its post id for load to group them again.
QJsonObject MomentService::save() const
{
    QJsonArray posts;
    for (const auto& [postId, post] : m_posts) {
        posts.append(QJsonObject{{QStringLiteral("postId"), post.postId},
                                 {QStringLiteral("authorUid"), post.authorUid},
                                 {QStringLiteral("epochId"), post.epochId},
                                 {QStringLiteral("hdr"), b64(post.hdr)},
                                 {QStringLiteral("ct"), b64(post.ct)},
                                 {QStringLiteral("sig"), b64(post.sig)},
                                 {QStringLiteral("audience"), QJsonArray::fromStringList(post.audience)},
                                 {QStringLiteral("expiresAt"), post.expiresAt},
                                 {QStringLiteral("createdAt"), post.createdAt}});
    }
    QJsonArray comments;
    for (const Comment& comment : m_comments) {
        QJsonObject object{{QStringLiteral("commentId"), comment.commentId},
                           {QStringLiteral("postId"), comment.postId},
                           {QStringLiteral("commenterUid"), comment.commenterUid},
                           {QStringLiteral("hdr"), b64(comment.hdr)},
                           {QStringLiteral("ct"), b64(comment.ct)},
                           {QStringLiteral("sig"), b64(comment.sig)},
                           {QStringLiteral("createdAt"), comment.createdAt}};
        if (comment.attestation)
            object.insert(QStringLiteral("attestation"), b64(*comment.attestation));
        comments.append(object);
    }
    QJsonArray likes;
    for (auto post = m_likes.cbegin(); post != m_likes.cend(); ++post) {
        for (const Like& like : *post) {
            likes.append(QJsonObject{{QStringLiteral("postId"), post.key()},
                                     {QStringLiteral("likerUid"), like.likerUid},
                                     {QStringLiteral("ct"), b64(like.ct)},
                                     {QStringLiteral("createdAt"), like.createdAt}});
        }
    }
    // lastCreatedAt is saved as well, so that stamps given after a restart stay above the old ones
    // even if the clock has gone back.
    return {{QStringLiteral("posts"), posts},
            {QStringLiteral("comments"), comments},
            {QStringLiteral("likes"), likes},
            {QStringLiteral("deletedPostIds"), QJsonArray::fromStringList(m_deletedPostIds)},
            {QStringLiteral("lastCreatedAt"), m_lastCreatedAt}};
}

void MomentService::load(const QJsonObject& state)
{
    for (const QJsonValue value : state.value(QStringLiteral("posts")).toArray()) {
        const QJsonObject o = value.toObject();
        // Positional initialization: the values must follow the order of the fields in Post. The
        // last one, the cached listing, starts empty.
        Post post{o.value(QStringLiteral("postId")).toString(), o.value(QStringLiteral("authorUid")).toString(),
                  o.value(QStringLiteral("epochId")).toInteger(), unb64(o.value(QStringLiteral("hdr"))),
                  unb64(o.value(QStringLiteral("ct"))), unb64(o.value(QStringLiteral("sig"))),
                  idsFromJson(o.value(QStringLiteral("audience"))), o.value(QStringLiteral("expiresAt")).toInteger(),
                  o.value(QStringLiteral("createdAt")).toInteger(), {}};
        const QString postId = post.postId;
        // If an id is already present, the first post wins and the timeline is left alone;
        // otherwise it would gain an entry whose key does not match the stored post.
        if (const auto [stored, added] = m_posts.emplace(postId, std::move(post)); added)
            m_timeline.emplace(std::pair{stored->second.createdAt, postId}, &stored->second);
    }
    for (const QJsonValue value : state.value(QStringLiteral("comments")).toArray()) {
        const QJsonObject o = value.toObject();
        Comment comment{o.value(QStringLiteral("commentId")).toString(), o.value(QStringLiteral("postId")).toString(),
                        o.value(QStringLiteral("commenterUid")).toString(), unb64(o.value(QStringLiteral("hdr"))),
                        unb64(o.value(QStringLiteral("ct"))), unb64(o.value(QStringLiteral("sig"))), std::nullopt,
                        o.value(QStringLiteral("createdAt")).toInteger()};
        // Tests for the key rather than the value, so an attestation that was saved empty comes
        // back as present.
        if (o.contains(QStringLiteral("attestation")))
            comment.attestation = unb64(o.value(QStringLiteral("attestation")));
        m_comments.insert(comment.commentId, comment);
    }
    for (const QJsonValue value : state.value(QStringLiteral("likes")).toArray()) {
        const QJsonObject o = value.toObject();
        const QString liker = o.value(QStringLiteral("likerUid")).toString();
        // operator[] creates the post's group of likes on first use. Whether the post itself was
        // loaded is not checked.
        m_likes[o.value(QStringLiteral("postId")).toString()].insert(
            liker, {liker, unb64(o.value(QStringLiteral("ct"))), o.value(QStringLiteral("createdAt")).toInteger()});
    }
    // These two replace the current values, while the posts, comments and likes above are added to
    // what is already held. A missing lastCreatedAt reads as 0, and the clock then sets the next
    // stamp.
    m_deletedPostIds = idsFromJson(state.value(QStringLiteral("deletedPostIds")));
    m_lastCreatedAt = state.value(QStringLiteral("lastCreatedAt")).toInteger();
}

} // namespace tessarin::testserver
