// Favorites' files on the server: save, open on demand, delete after a synced deletion.
#include "TessarinKit/Sync/FavoriteSyncService.h"

#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/API/BlobRecords.h"
#include "TessarinKit/Messaging/AttachmentError.h"
#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Sync/AccountSyncService.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/FileNotFoundError.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>

namespace tessarin {

namespace {
// Only these statuses get special treatment: 507 with the code user_quota marks a quota refusal of
// an upload, and 403 or 404 settle a blob deletion. Other upload failures are rethrown, and other
// deletion failures leave the row queued.
constexpr int insufficientStorage = 507;
constexpr int forbidden = 403;
constexpr int notFound = 404;

// Rethrows the stored exception to reach its type. Status and code must both match, so a 507 with
// another code gives false and storeFile passes it on as an ordinary failure.
bool isQuotaRefusal(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIClient::APIError& error) {
        return error.kind() == APIClient::APIError::Kind::http && error.status() == insufficientStorage
            && error.code() == QStringLiteral("user_quota");
    } catch (...) {
        return false;
    }
}

// No pin gives nullopt, but a stored pin that can't be read throws SyncPayloadError. A caller may
// therefore dereference the result once it has checked that the record has a pin, as openFavorite
// does.
std::optional<MessagePayload::Attachment> pinOf(const FavoriteRecord& record)
{
    if (!record.pin)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*record.pin);
    if (!document.isObject())
        throw SyncPayloadError(QStringLiteral("favorite pin is not an object"));
    try {
        return MessagePayload::Attachment::fromJson(document.object());
    } catch (const std::exception& error) {
        throw SyncPayloadError(QStringLiteral("favorite pin: %1").arg(QString::fromUtf8(error.what())));
    }
}
} // namespace

FavoriteSyncService::FavoriteSyncService(ChatSession& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

// Stores the file first, because storeFile fills in the local path and pin that the row and the
// sync item then carry. A failure other than a gone source ends the save before anything is
// written to the store.
QCoro::Task<bool> FavoriteSyncService::saveFavorite(FavoriteRecord record,
                                                    std::optional<MessagePayload::Attachment> attachment)
{
    bool quota = false;
    // The session may end while the file is fetched or sent: the favorite then is not saved.
    QPointer<FavoriteSyncService> self(this);
    // A record that already has a pin skips the upload and goes straight to the store.
    if (attachment && !record.pin) {
        const AttachmentVault vault = m_session.m_vault;
        const QString plain = vault.scratchFile(QStringLiteral("favorite-plain"));
        const QString sealed = vault.scratchFile(QStringLiteral("favorite-seal"));
        std::exception_ptr failure;
        // storeFile changes record through a reference. That holds because record lives in this
        // coroutine's frame, which waits for the task to end.
        QCoro::Task<bool> storing = storeFile(record, *attachment, plain, sealed);
        try {
            quota = co_await std::move(storing);
        } catch (...) {
            failure = std::current_exception();
        }
        // The failure was kept instead of thrown on, so both scratch files go on success, failure
        // and session end alike.
        AttachmentService::removeScratchFiles(plain, sealed);
        // An expired source saves the favorite without its file.
        if (failure && !AttachmentError::isGone(failure))
            std::rethrow_exception(failure);
        if (!self)
            throw OperationCancelled();
    }
    ChatStore& store = m_session.m_store;
    store.upsertFavorite(record);
    // The snapshot is built from the row as the store now holds it; the argument serves only if no
    // row comes back.
    const std::optional<FavoriteRecord> stored = store.fetchFavorite(record.favID);
    SyncPayload payload;
    payload.favorite = FavoriteSnapshot::fromRecord(stored.value_or(record));
    co_await m_session.accountSync().queueSyncItem(Proto::SyncDomain::favorite, record.favID, payload);
    co_return quota;
}

// Works in a fixed order: vault copy, seal, upload, pin. The local path is set before the upload
// and the pin only after it, so a quota refusal leaves a record with a file here and no pin to
// sync.
QCoro::Task<bool> FavoriteSyncService::storeFile(FavoriteRecord& record, MessagePayload::Attachment attachment,
                                                 QString plainScratch, QString sealScratch)
{
    const AttachmentVault vault = m_session.m_vault;
    QPointer<FavoriteSyncService> self(this);
    QString source;
    // A copy already in the vault saves the download, and plainScratch then stays unused.
    if (record.localPath && vault.fileExists(*record.localPath)) {
        source = vault.url(*record.localPath);
    } else {
        co_await m_session.attachments().downloadBlob(attachment, plainScratch);
        source = plainScratch;
    }
    const QByteArray favID = record.favID.toByteArray();
    const std::optional<QString> name = attachment.name;
    // The lambda runs off the main thread, so it captures values only and touches neither this nor
    // the record.
    auto place = [vault, source, favID, name] { return vault.importFavoriteFile(source, favID, name); };
    QCoro::Task<QString> placing = offMainThread(std::move(place));
    const QString relative = co_await std::move(placing);
    record.localPath = relative;
    const QString copy = vault.url(relative);
    // This is the size of the unsealed copy; the descriptor takes it beside the sealed blob's own
    // data.
    const qint64 size = QFileInfo(copy).size();

    auto seal = [copy, sealScratch] { return BlobCodec::seal(copy, sealScratch, sealChunkSize); };
    QCoro::Task<BlobCodec::Sealed> sealing = offMainThread(std::move(seal));
    const BlobCodec::Sealed sealed = co_await std::move(sealing);
    // m_session must not be used after the session has ended, so this check comes before the
    // upload reaches for m_api.
    if (!self)
        throw OperationCancelled();

    std::exception_ptr failure;
    QCoro::Task<void> uploading =
        m_session.m_api.uploadBlob(sealed.blobID, sealScratch, APIClient::BlobKind::favorite, sealed.sha256);
    try {
        co_await std::move(uploading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Returning true here skips the pin, and saveFavorite hands the flag on to its caller.
        if (isQuotaRefusal(failure))
            co_return true;
        std::rethrow_exception(failure);
    }
    // The descriptor describes the new blob; name, type, dimensions, duration and waveform come
    // from the source attachment. The thumbnail is left out, as it is in the synced snapshot.
    MessagePayload::Attachment pin = AttachmentService::descriptor(sealed, size);
    pin.mime = attachment.mime;
    pin.name = attachment.name;
    pin.w = attachment.w;
    pin.h = attachment.h;
    pin.durMs = attachment.durMs;
    pin.waveform = attachment.waveform;
    pin.thumb.reset();
    record.pin = QJsonDocument(pin.toJson()).toJson(QJsonDocument::Compact);
    co_return false;
}

QCoro::Task<QString> FavoriteSyncService::openFavorite(SyncItemID favID)
{
    // store is a reference into the session and may be used after a co_await only once self is
    // checked. vault is a copy and still serves to clean up afterwards.
    ChatStore& store = m_session.m_store;
    const AttachmentVault vault = m_session.m_vault;
    const std::optional<FavoriteRecord> favorite = store.fetchFavorite(favID);
    if (!favorite)
        throw FileNotFoundError();
    if (favorite->localPath && vault.fileExists(*favorite->localPath))
        co_return vault.url(*favorite->localPath);
    if (!favorite->pin)
        throw FileNotFoundError();
    // These bytes mark the version of the favorite being fetched. They are compared with the row
    // after the download and passed along when the path is recorded.
    const QByteArray pinBytes = *favorite->pin;
    const MessagePayload::Attachment pin = *pinOf(*favorite);

    const QString scratch = vault.scratchFile(QStringLiteral("favorite-open"));
    std::exception_ptr failure;
    // The session and its store may be gone when the file is in.
    QPointer<FavoriteSyncService> self(this);
    QCoro::Task<void> downloading = m_session.attachments().downloadBlob(pin, scratch);
    try {
        co_await std::move(downloading);
    } catch (...) {
        failure = std::current_exception();
    }
    // Turning a lost session into a failure keeps the next line from reading the store, since it
    // fetches the row only when there is no failure.
    if (!self && !failure)
        failure = std::make_exception_ptr(OperationCancelled());
    const std::optional<FavoriteRecord> now = failure ? std::nullopt : store.fetchFavorite(favID);
    if (failure || !now || now->pin != pinBytes) {
        AttachmentService::removeScratchFiles(scratch, QString());
        if (failure)
            std::rethrow_exception(failure);
        throw OperationCancelled(); // the favorite changed while its file was fetched
    }
    const QByteArray favBytes = favID.toByteArray();
    const std::optional<QString> name = pin.name;
    auto place = [vault, scratch, favBytes, name] { return vault.importFavoriteFile(scratch, favBytes, name); };
    QCoro::Task<QString> placing = offMainThread(std::move(place));
    QString relative;
    try {
        relative = co_await std::move(placing);
    } catch (...) {
        failure = std::current_exception();
    }
    AttachmentService::removeScratchFiles(scratch, QString());
    if (failure)
        std::rethrow_exception(failure);
    // No row will point to the imported copy, so it is removed again.
    if (!self) {
        vault.removeFile(relative);
        throw OperationCancelled();
    }
    // The pin goes along because the favorite may also have changed during the import. On false
    // the path was not recorded, and the copy would be left without an owner.
    if (!store.setFavoriteLocalPath(favID, relative, pinBytes)) {
        vault.removeFile(relative);
        throw OperationCancelled();
    }
    co_return vault.url(relative);
}

// Walks the queued deletions one by one; a row that can't be handled now is skipped and stays for
// a later call.
QCoro::Task<void> FavoriteSyncService::deletePendingFavoriteBlobs()
{
    ChatStore& store = m_session.m_store;
    std::vector<ChatStore::FavoriteBlobDeletion> rows;
    try {
        rows = store.pendingFavoriteBlobDeletions();
    } catch (const std::exception&) {
        co_return;
    }
    QPointer<FavoriteSyncService> self(this);
    for (const ChatStore::FavoriteBlobDeletion& row : rows) {
        if (!self)
            co_return;
        std::optional<SyncItemState> item;
        try {
            item = store.syncItemState(Proto::SyncDomain::favorite, row.favID);
        } catch (const std::exception&) {
            continue;
        }
        // Only once the tombstone has reached the server may the file go.
        if (!item || item->dirty || !item->payload)
            continue;
        // A clean item without the deleted flag belongs to a favorite that still exists, so its
        // blob stays.
        try {
            if (!SyncPayload::fromJson(*item->payload).deleted.value_or(false))
                continue;
        } catch (const SyncPayloadError&) {
            continue;
        }
        bool done = true;
        QCoro::Task<void> deleting = m_session.m_api.deleteBlob(row.blobID);
        try {
            co_await std::move(deleting);
        } catch (const APIClient::APIError& error) {
            // 403 and 404 count as done and the row goes. A 500 or a network error leaves it
            // queued.
            done = error.kind() == APIClient::APIError::Kind::http
                && (error.status() == forbidden || error.status() == notFound);
        } catch (...) {
            done = false;
        }
        if (!self)
            co_return;
        if (done) {
            // If the row can't be removed, the next call meets it again, and a 404 for its blob
            // then counts as done.
            try {
                store.removeFavoriteBlobDeletion(row.favID, row.blobID);
            } catch (const std::exception&) {
            }
        }
    }
}

// The tombstone goes first, because deletePendingFavoriteBlobs skips rows whose item is still
// dirty. If the push was left pending, the blob waits for a later call; if queueing throws, no
// deletion is tried.
QCoro::Task<void> FavoriteSyncService::syncFavoriteDeletion(SyncItemID favID)
{
    SyncPayload tombstone;
    tombstone.deleted = true;
    QPointer<FavoriteSyncService> self(this);
    co_await m_session.accountSync().queueSyncItem(Proto::SyncDomain::favorite, favID, tombstone);
    if (self)
        co_await deletePendingFavoriteBlobs();
}

} // namespace tessarin
