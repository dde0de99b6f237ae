// The interaction activity: comments and likes of others on posts that concern the user,
// with the unread counts; initialised once so that history never turns into news.

#include "Tessarin/Model/MomentsModel.h"

#include "Platform/Logging/LogCategories.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentFailure.h"
#include "Tessarin/Model/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

namespace {

struct ActivityRead {
    std::vector<MomentActivityNotificationRecord> items;
    qint64 unread = 0;
    qint64 directUnread = 0;
};

} // namespace

QCoro::Task<bool> MomentsModel::runStoreWork(std::function<void(ChatStore&)> work, const QLoggingCategory& category,
                                             QString failureText)
{
    ChatStore* store = &m_app.store();
    QPointer<MomentsModel> self(this);
    std::exception_ptr failure;
    try {
        const QCoro::Task<void> working = offMainThread([store, work = std::move(work)] { work(*store); });
        co_await working;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure && !isCancellation(failure))
        qCDebug(category).noquote() << failureText + momentFailureText(failure);
    co_return !failure;
}

QCoro::Task<bool> MomentsModel::ensureStoreState(bool& ready, std::function<void(ChatStore&, qint64)> initialize,
                                                const QLoggingCategory& category, QString failureText)
{
    if (!signedInUser())
        co_return false;
    if (ready)
        co_return true;
    const qint64 now = nowMillis();
    const QCoro::Task<bool> initializing =
        runStoreWork([now, initialize](ChatStore& store) { initialize(store, now); }, category, std::move(failureText));
    const bool done = co_await initializing;
    if (!done)
        co_return false;
    ready = true;
    co_return true;
}

QCoro::Task<bool> MomentsModel::ensureMomentActivityInitialized()
{
    const QCoro::Task<bool> ensuring =
        ensureStoreState(m_momentActivityInitialized, [](ChatStore& store, qint64 now) { store.initializeMomentActivity(now); },
                         log::momentActivity(), QString::fromUtf8("朋友圈通知初始化未完成："));
    co_return co_await ensuring;
}

QCoro::Task<void> MomentsModel::reloadMomentActivity()
{
    const std::optional<UserID> me = signedInUser();
    if (!me)
        co_return;
    loadMomentReminderAcknowledgement(*me);
    const quint64 generation = ++m_momentActivityReloadGeneration;
    QPointer<MomentsModel> self(this);
    const bool ready = co_await ensureMomentActivityInitialized();
    if (!self || !ready)
        co_return;
    const UserID user = *me;
    auto result = std::make_shared<ActivityRead>();
    const QCoro::Task<bool> reading = runStoreWork(
        [user, result](ChatStore& store) {
            store.refreshMomentActivity(user);
            result->items = store.fetchMomentActivity();
            result->unread = store.countUnreadMomentActivity();
            result->directUnread = store.countDirectUnreadMomentActivity(user);
        },
        log::momentActivity(), QString::fromUtf8("朋友圈通知读取失败："));
    const bool done = co_await reading;
    // A reload that started later but ended first shows newer rows: this one's are dropped. One
    // that started later but is still running does not stop this one from showing what it read.
    if (!done || generation <= m_momentActivityShownGeneration || !isSignedIn(user))
        co_return;
    m_momentActivityShownGeneration = generation;
    setMomentActivityItems(std::move(result->items));
    m_app.setMomentActivityUnreadCount(int(result->unread));
    m_app.setMomentActivityDirectUnreadCount(int(result->directUnread));
}

QCoro::Task<void> MomentsModel::saveActivityRead(std::function<void(ChatStore&)> mark, QString failureText)
{
    const std::optional<UserID> me = signedInUser();
    if (!me)
        co_return;
    QPointer<MomentsModel> self(this);
    const bool ready = co_await ensureMomentActivityInitialized();
    if (!self || !ready)
        co_return;
    // A reload still in flight would write counts from before this change.
    m_momentActivityShownGeneration = m_momentActivityReloadGeneration;
    const UserID user = *me;
    const QCoro::Task<bool> marking = runStoreWork(
        [user, mark](ChatStore& store) {
            store.refreshMomentActivity(user);
            mark(store);
        },
        log::momentActivity(), std::move(failureText));
    const bool done = co_await marking;
    if (done)
        co_await reloadMomentActivity();
}

QCoro::Task<void> MomentsModel::markMomentActivityRead(QString postID)
{
    PostID post;
    try {
        post = PostID::fromHex(postID);
    } catch (const std::exception&) {
        co_return;
    }
    const QCoro::Task<void> saving = saveActivityRead([post](ChatStore& store) { store.markMomentPostActivityRead(post); },
                                                      QString::fromUtf8("朋友圈通知已读状态保存失败："));
    co_await saving;
}

QCoro::Task<void> MomentsModel::markAllMomentActivityRead()
{
    const QCoro::Task<void> saving = saveActivityRead([](ChatStore& store) { store.markAllMomentActivityRead(); },
                                                      QString::fromUtf8("朋友圈互动全部已读保存失败："));
    co_await saving;
}

} // namespace tessarin
