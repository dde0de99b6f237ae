// Sending one file, and lists of files with runs of images sent as image groups.

#include "Tessarin/Model/AppModel.h"

#include "Tessarin/Model/AttachmentGrouping.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace tessarin {

namespace {
// The engine takes at most this many images in one message; longer runs go out in batches.
constexpr qsizetype largestImageBatch = 9;
}

// A report that arrives after its send ended would bring the finished entry back for good;
// only a running send's entry takes progress.
QCoro::Task<void> AppModel::sendProgress(QString key, qint64 done, qint64 total)
{
    if (total >= 1 && m_uploads.contains(key))
        setUpload(key, double(done) / double(total));
    co_return;
}

// The conversation a send goes to, when it can take one. The list follows the store through an
// observation, so a conversation made a moment ago (a friend just added) may not be listed yet:
// the store answers for it then.
QCoro::Task<std::optional<ConversationRecord>> AppModel::sendingConversation(ConversationID conversationID)
{
    std::optional<ConversationRecord> found = findConversation(conversationID);
    if (!found) {
        ChatStore* store = m_store.get();
        auto reading = offMainThread([store, conversationID] { return store->fetchConversation(conversationID); });
        try {
            found = co_await std::move(reading);
        } catch (const std::exception&) {
            found.reset();
        }
    }
    if (found && found->kind == ConversationKind::direct && !found->peerUserID)
        found.reset();
    co_return found;
}

QCoro::Task<bool> AppModel::sendAttachment(QUrl url, std::optional<ConversationID> to)
{
    const OptionalConversation target = to ? to : m_selectedConversation;
    if (!target)
        co_return false;
    const QString key = QFileInfo(url.path()).fileName();
    QPointer<AppModel> self(this);
    const std::optional<ConversationRecord> conversation = co_await sendingConversation(*target);
    if (!self)
        co_return false;
    if (!conversation) {
        showWarning(AppModelText::tr("发送「%1」失败：%2").arg(key, AppModelText::tr("所选聊天已不存在")));
        co_return false;
    }
    const QString path = url.toLocalFile();
    setUpload(key, 0.0);
    const MessagePayload::Kind kind = hasImageExtension(url) ? MessagePayload::Kind::image : MessagePayload::Kind::file;
    // Progress arrives from the engine; it only ever hops back to the main thread.
    SessionEngine::Progress progress = [self, key](qint64 done, qint64 total) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, key, done, total] { if (self) self->sendProgress(key, done, total); }, Qt::QueuedConnection);
    };
    std::exception_ptr failure;
    try {
        if (conversation->kind == ConversationKind::direct) {
            co_await m_session->sendFile(*conversation->peerUserID, path, kind, progress);
        } else {
            co_await m_session->sendImage(conversation->convID, path, kind, progress);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        showWarning(AppModelText::tr("发送「%1」失败：%2").arg(key, userMessage(failure)));
        rememberGoneAccount(failure);
    }
    setUpload(key, std::nullopt);
    co_return !failure;
}

QCoro::Task<QList<QUrl>> AppModel::sendImageGroup(QList<QUrl> urls, ConversationID to)
{
    QPointer<AppModel> self(this);
    qsizetype sent = 0;
    // A run longer than the engine takes at once is cut into consecutive batches.
    QList<QList<QUrl>> groups;
    for (const QList<QUrl>& group : groupedAttachmentURLs(urls)) {
        for (qsizetype start = 0; start < group.size(); start += largestImageBatch)
            groups.append(group.mid(start, largestImageBatch));
    }
    for (const QList<QUrl>& group : groups) {
        if (group.size() == 1) {
            const bool ok = co_await sendAttachment(group.first(), to);
            if (!ok || !self)
                co_return urls.mid(sent);
            ++sent;
            continue;
        }
        const QString key = AppModelText::tr("%n 张图片", nullptr, int(group.size()));
        const std::optional<ConversationRecord> conversation = co_await sendingConversation(to);
        if (!self)
            co_return urls.mid(sent);
        if (!conversation) {
            showWarning(AppModelText::tr("图片组发送失败：") + AppModelText::tr("所选聊天已不存在"));
            co_return urls.mid(sent);
        }
        setUpload(key, 0.0);
        QStringList paths;
        for (const QUrl& url : group)
            paths.append(url.toLocalFile());
        SessionEngine::Progress progress = [self, key](qint64 done, qint64 total) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self, key, done, total] { if (self) self->sendProgress(key, done, total); }, Qt::QueuedConnection);
        };
        std::exception_ptr failure;
        try {
            if (conversation->kind == ConversationKind::direct)
                co_await m_session->sendImageBatch(paths, conversation->peerUserID, std::nullopt, progress);
            else
                co_await m_session->sendImageBatch(paths, std::nullopt, conversation->convID, progress);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return urls.mid(sent);
        if (failure) {
            showWarning(AppModelText::tr("图片组发送失败：") + userMessage(failure));
            rememberGoneAccount(failure);
            setUpload(key, std::nullopt);
            co_return urls.mid(sent);
        }
        sent += group.size();
        setUpload(key, std::nullopt);
    }
    co_return QList<QUrl>{};
}

} // namespace tessarin
