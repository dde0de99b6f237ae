// Favorites and moments media through the session's own services.

#include "Tessarin/Model/ChatSessionEngine.h"

#include "TessarinKit/Moments/MomentsEngine.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Sync/FavoriteSyncService.h"

namespace tessarin {

// The record and the attachment are moved on, so neither is usable here afterwards. The returned
// flag is the service's own answer; a failure is thrown instead.
QCoro::Task<bool> ChatSessionEngine::saveFavorite(FavoriteRecord record,
                                                  std::optional<MessagePayload::Attachment> attachment)
{
    QCoro::Task<bool> saving = m_session->favorites().saveFavorite(std::move(record), std::move(attachment));
    const bool keptLocally = co_await std::move(saving);
    co_return keptLocally;
}

// The result is a path, not the content. Awaiting the task as an rvalue lets the string be moved
// out of it.
QCoro::Task<QString> ChatSessionEngine::openFavorite(SyncItemID favID)
{
    QCoro::Task<QString> opening = m_session->favorites().openFavorite(favID);
    const QString path = co_await std::move(opening);
    co_return path;
}

// Goes through the favorite sync service and not straight to the store.
QCoro::Task<void> ChatSessionEngine::deleteFavorite(SyncItemID favID)
{
    QCoro::Task<void> deleting = m_session->favorites().syncFavoriteDeletion(favID);
    co_await std::move(deleting);
}

// Completes without giving a path; cachedMomentImageURL is the call that answers with one.
QCoro::Task<void> ChatSessionEngine::momentImage(BlobID blobID)
{
    QCoro::Task<void> fetching = m_session->moments().momentImage(blobID);
    co_await std::move(fetching);
}

std::optional<QString> ChatSessionEngine::cachedMomentImageURL(const MomentAttachmentRecord& record) const
{
    return m_session->moments().cachedMomentImageURL(record);
}

} // namespace tessarin
