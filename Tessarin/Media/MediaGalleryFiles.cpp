/*
 * Finds the files behind a gallery item through the model, with two coroutines that keep no state.
 * The thumbnail lookup reads the attachment record off the main thread and turns a failure into an
 * empty result. The full-file lookup lets the model fetch an attachment and passes errors on to
 * whoever awaits it.
 */
#include "Tessarin/Media/MediaGalleryFiles.h"

#include "Tessarin/Model/AppModel.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoro/QCoroTimer>

namespace tessarin::MediaGalleryFiles {

QCoro::Task<std::optional<QUrl>> localThumbnailURL(QPointer<AppModel> model, MediaGalleryItem item)
{
    if (!model || !item.blobID)
        co_return std::nullopt;
    ChatStore* store = &model->store();
    // The store's address and a copy of the vault are taken before the work moves to another
    // thread, so the lookup itself does not touch the guarded model pointer.
    const AttachmentVault vault = model->vault();
    const BlobID blobID = *item.blobID;
    // The vault refuses a stored path that would leave it.
    auto find = [store, vault, blobID]() -> std::optional<QString> {
        const std::optional<AttachmentRecord> record = store->fetchAttachment(blobID);
        if (!record || !record->thumbPath)
            return std::nullopt;
        return vault.url(*record->thumbPath);
    };
    std::optional<QString> path;
    try {
        auto finding = offMainThread(std::move(find));
        path = co_await finding;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!path)
        co_return std::nullopt;
    co_return QUrl::fromLocalFile(*path);
}

QCoro::Task<QUrl> attachmentFileURL(QPointer<AppModel> model, MediaGalleryItem item)
{
    if (model && item.blobID) {
        QCoro::Task<QUrl> fetching = model->attachmentFileURL(*item.blobID);
        const QUrl url = co_await std::move(fetching);
        co_return url;
    }
    // A coroutine must not throw before its first suspension.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The model is checked before the item's own file, so an item with neither ends as cancelled,
    // not as unavailable.
    if (!model)
        throw OperationCancelled();
    if (!item.url)
        throw MediaGalleryLoadError::unavailable();
    co_return *item.url;
}

} // namespace tessarin::MediaGalleryFiles
