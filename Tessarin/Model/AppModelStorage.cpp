// Storage usage, removing unreferenced attachment files and clearing all history.

#include "Tessarin/Model/AppModel.h"

#include "TessarinKit/Session/OffMainThread.h"
#include "Tessarin/Model/SearchModel.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

namespace tessarin {

namespace {
// A file younger than this may be in the middle of being written.
constexpr qint64 cleanUpAgeMillis = 3600 * 1000;
}

QCoro::Task<SettingsStorageUsage> AppModel::storageUsage()
{
    // The path is resolved here, so the worker gets only a string and does not reach into the
    // model from another thread.
    const QString directory = QFileInfo(databasePath()).absolutePath();
    auto measure = [directory] { return SettingsStorageUsage::measure(directory); };
    co_return co_await offMainThread(std::move(measure));
}

QCoro::Task<qint64> AppModel::cleanUnreferencedAttachments()
{
    ChatStore* store = m_store.get();
    const ChatStore::ReferencedFiles referenced = co_await offMainThread([store] { return store->referencedFiles(); });
    // With the clock at 7,200,000 ms the cut-off is 3,600,000. The references are a snapshot, so a
    // file stored after they were read is missing from them and has only its age to show that it
    // is new.
    const QDateTime cutOff = QDateTime::fromMSecsSinceEpoch(m_clock->nowMillis() - cleanUpAgeMillis, Qt::UTC);
    const AttachmentVault vault = *m_vault;
    auto sweep = [vault, referenced, cutOff] { return vault.sweepStaleFiles(referenced.paths, referenced.blobIDs, cutOff); };
    co_return co_await offMainThread(std::move(sweep));
}

QCoro::Task<void> AppModel::clearAllHistory()
{
    // The model can be destroyed while the store is being cleared; the pointer then reads null and
    // the members below are not touched.
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    co_await offMainThread([store] { store->clearAllConversations(); });
    if (!self)
        co_return;
    // Reached only once the store is cleared: if that throws, the selection and the lists on
    // screen stay as they were.
    m_search->clear();
    m_fileOpener->removeCopies();
    setSelectedConversation(std::nullopt);
    setMessages({});
    setAttachments({});
    std::shared_ptr<NotificationCenter> notifications = m_notifications;
    // The local shared pointer keeps the notification centre alive through this wait, even if the
    // model goes first.
    co_await notifications->clearAll();
}

} // namespace tessarin
