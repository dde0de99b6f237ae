// Finding a notification's post in the feed, building more of the stored feed when it lies
// below the items built so far.

#include "Tessarin/Model/MomentsModel.h"

#include "Platform/Logging/LogCategories.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentFailure.h"
#include "Tessarin/Model/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

#include <algorithm>

namespace tessarin {

// Turns a notification into the hex id of a post that is both built into the feed items and still
// in the store, or nothing. A missing id is replaced by the newest activity's post, unread ones
// first. Each of at most two rounds reads the post's feed position off the main thread, reloads
// the items far enough to reach it and then confirms the stored record. Sign-out, a change of
// account and the model's destruction are checked after suspensions, and failures also end in an
// empty result.
QCoro::Task<std::optional<QString>> MomentsModel::locateMomentActivity(std::optional<PostID> postID)
{
    const std::optional<UserID> me = signedInUser();
    if (!me)
        co_return std::nullopt;
    if (!postID) {
        const std::optional<MomentActivityNotificationRecord> newest = newestMomentActivity(m_momentActivityItems);
        if (!newest)
            co_return std::nullopt;
        postID = newest->postID;
    }
    const PostID post = *postID;
    const QString hex = post.hex();
    auto isBuilt = [this, &hex] {
        return std::any_of(m_momentItems.cbegin(), m_momentItems.cend(),
                           [&](const MomentItem& item) { return item.id == hex; });
    };
    ChatStore* store = &m_app.store();
    QPointer<MomentsModel> self(this);
    std::exception_ptr failure;
    try {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!isSignedIn(*me))
                co_return std::nullopt;
            const QCoro::Task<std::optional<qint64>> locating =
                offMainThread([store, post] { return store->fetchMomentPostFeedPosition(post); });
            const std::optional<qint64> position = co_await locating;
            if (!self || !position)
                co_return std::nullopt;
            if (!isBuilt()) {
                // Never below what is already loaded, so the feed does not shrink: position 45
                // with 30 posts and 28 items gives 45, position 10 gives 30.
                const qint64 limit = std::max({*position, qint64(m_momentPosts.size()), qint64(m_momentItems.size())});
                co_await reloadMomentItems(limit, false);
                if (!self)
                    co_return std::nullopt;
            }
            if (!isSignedIn(*me))
                co_return std::nullopt;
            const QCoro::Task<std::optional<MomentPostRecord>> reading =
                offMainThread([store, post] { return store->fetchMomentPost(post); });
            const std::optional<MomentPostRecord> stored = co_await reading;
            // The post may have been deleted while the items were reloading.
            if (!self || !stored)
                co_return std::nullopt;
            // If the reload still did not bring the item in, the second round starts from a
            // freshly read position.
            if (isBuilt())
                co_return hex;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure && !isCancellation(failure))
        qCDebug(log::moments).noquote() << QString::fromUtf8("朋友圈通知定位准备失败：") + momentFailureText(failure);
    co_return std::nullopt;
}

} // namespace tessarin
