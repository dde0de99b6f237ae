// Deleting an own post, and removing the posts that the server reports deleted.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>
#include <QSet>

namespace tessarin {

namespace {
// Removes moment posts from the local store once the server has confirmed their deletion. One
// coroutine deletes a post of the signed-in user, the other pages through the stored posts and
// asks the server which are gone. Both remove rows after their last await and check a QPointer
// first, because the engine can be destroyed while they are suspended.
constexpr int prunePageSize = 500;
}

QCoro::Task<void> MomentsEngine::deleteMomentPost(PostID postID)
{
    co_await nextEventLoopTurn();
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    const UserID me = m_session.m_identity->userID;
    const std::optional<MomentPostRecord> post = m_store.fetchMomentPost(postID);
    if (!post || post->authorUserID != me)
        throw MomentsError::notAuthor();
    QPointer<MomentsEngine> self(this);
    std::optional<APIClient::APIError> notFound;
    try {
        co_await m_api.deleteMoment(postID);
    } catch (const APIClient::APIError& error) {
        if (error.kind() != APIClient::APIError::Kind::http || error.status() != 404)
            throw;
        // C++ allows no co_await inside a catch block, so the error is kept and the follow-up
        // question is asked below.
        notFound = error;
    }
    // A session that ended meanwhile took this engine and its store with it.
    if (!self)
        throw OperationCancelled();
    // A 404 alone does not prove a deletion: unless the server lists the id as deleted, the 404 is
    // rethrown and the local post stays.
    if (notFound) {
        const QList<PostID> asked{postID};
        const QList<PostID> deleted = co_await m_api.deletedMomentPosts(asked);
        if (!deleted.contains(postID))
            throw *notFound;
    }
    if (!self)
        throw OperationCancelled();
    m_store.removeMomentPost(postID);
}

QCoro::Task<void> MomentsEngine::pruneDeletedMomentPosts()
{
    QPointer<MomentsEngine> self(this);
    QSet<PostID> deleted;
    std::optional<MomentPostRecord> cursor;
    for (;;) {
        const std::vector<MomentPostRecord> page = m_store.fetchMomentPosts(prunePageSize, cursor, std::nullopt);
        if (page.empty())
            break;
        QList<PostID> ids;
        ids.reserve(qsizetype(page.size()));
        for (const MomentPostRecord& post : page)
            ids.append(post.postID);
        for (const PostID& id : co_await m_api.deletedMomentPosts(ids))
            deleted.insert(id);
        if (!self)
            co_return;
        cursor = page.back();
        // 1200 posts come as pages of 500, 500 and 200, and the short page ends the loop without
        // another fetch.
        if (page.size() < std::size_t(prunePageSize))
            break;
    }
    // Removal waits until paging is over, so the cursor never points at a removed row and a failed
    // request leaves every post in place.
    for (const PostID& id : deleted)
        m_store.removeMomentPost(id);
}

} // namespace tessarin
