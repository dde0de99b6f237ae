#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinStorage/Social/FavoriteRecord.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace tessarin {

class ChatSession;

// Favorites' files as sealed blobs of their own on the server: saved with the favorite, fetched
// on demand on any device of the account, and deleted on the server once a deletion has synced.
// Owned by the session (session.favorites()).
class FavoriteSyncService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 sealChunkSize = 1048576;

    explicit FavoriteSyncService(ChatSession& session, QObject* parent = nullptr);

    // True when the server refused the file for the account's quota: the favorite is then kept
    // on this device only (it still syncs, without its file).
    QCoro::Task<bool> saveFavorite(FavoriteRecord record, std::optional<MessagePayload::Attachment> attachment);
    // The absolute path of the favorite's file, fetched when this device has no copy. Throws
    // FileNotFoundError when there is no file anywhere, OperationCancelled when the favorite
    // changed while its file was fetched.
    QCoro::Task<QString> openFavorite(SyncItemID favID);
    // Never fails; rows whose deletion failed stay queued.
    QCoro::Task<void> deletePendingFavoriteBlobs();
    QCoro::Task<void> syncFavoriteDeletion(SyncItemID favID);

private:
    // Copies the source into the vault, seals and uploads it; the record gains its local path and,
    // unless the quota refused it (returns true), its pin.
    QCoro::Task<bool> storeFile(FavoriteRecord& record, MessagePayload::Attachment attachment, QString plainScratch,
                                QString sealScratch);

    ChatSession& m_session;
};

} // namespace tessarin
