// The media gallery of a conversation around one attachment, and deleting messages locally.

#include "Tessarin/Model/AppModel.h"

#include "Tessarin/Model/AttachmentPreviewCategory.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

namespace {
constexpr int galleryLimit = 200; // on each side of the opened attachment
}

// The load task is created before presentMediaGallery is entered, so it may already be running by
// then. The failure callback captures a bare this, which holds because presentMediaGallery calls
// it only after checking that the model still exists.
QCoro::Task<void> AppModel::openAttachmentMediaGallery(BlobID blobID)
{
    return presentMediaGallery(loadAttachmentMediaGallery(blobID), [this, blobID] {
        // This warning shows first; the fallback runs on its own and may replace it.
        showWarning(AppModelText::tr("媒体列表暂不可用，已尝试打开当前附件"));
        openMessageImageGallery(blobID);
    });
}

QCoro::Task<void> AppModel::presentMediaGallery(QCoro::Task<MediaGallerySelection> loading,
                                                std::function<void()> onFailure)
{
    QPointer<AppModel> self(this);
    std::optional<MediaGallerySelection> selection;
    try {
        selection = co_await std::move(loading);
    } catch (const std::exception&) {
        // A failed load is reduced to an empty selection, so both outcomes pass the same lifetime
        // check before the model is touched.
        selection.reset();
    }
    if (!self)
        co_return;
    if (selection)
        setAttachmentMediaGallery(std::move(selection));
    else
        onFailure();
}

// Works in two reads: the attachment row gives the conversation, then the media around the
// attachment is read from that conversation. A missing row ends in an error, while a failed or
// unusable window falls back to openAttachmentGallery.
QCoro::Task<MediaGallerySelection> AppModel::loadAttachmentMediaGallery(BlobID blobID)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    // The closure runs off the main thread, so it carries the store pointer and a copy of the id
    // and does not touch the model.
    auto fetch = [store, blobID] { return store->fetchAttachment(blobID); };
    auto fetching = offMainThread(std::move(fetch));
    const std::optional<AttachmentRecord> record = co_await fetching;
    if (!record)
        throw MediaGalleryLoadError::unavailable();
    const ConversationID conversationID = record->convID;
    std::optional<std::vector<AttachmentRecord>> around;
    try {
        auto window = [store, conversationID, blobID] {
            return store->mediaAttachments(conversationID, blobID, galleryLimit);
        };
        auto reading = offMainThread(std::move(window));
        around = co_await reading;
    } catch (const std::exception&) {
        // Losing the surrounding media is not fatal: the empty value leads to the fallback below.
        around.reset();
    }
    // The result type has no empty form, so a vanished model is reported by throwing.
    // presentMediaGallery catches this, finds its own pointer null as well and stops without
    // calling back.
    if (!self)
        throw MediaGalleryLoadError::unavailable();
    if (around) {
        QList<MediaGalleryItem> items;
        items.reserve(qsizetype(around->size()));
        for (const AttachmentRecord& attachment : *around)
            items.append(mediaGalleryItem(attachment));
        // The opened item is named by the hex form of its blob id, the same form mediaGalleryItem
        // puts into item.id. Change one and the other must follow.
        if (std::optional<MediaGallerySelection> selection = MediaGallerySelection::make(items, blobID.hex()))
            co_return *selection;
    }
    QCoro::Task<MediaGallerySelection> fallback = openAttachmentGallery(blobID);
    const MediaGallerySelection selection = co_await std::move(fallback);
    co_return selection;
}

MediaGalleryItem AppModel::mediaGalleryItem(const AttachmentRecord& record) const
{
    MediaGalleryItem item;
    item.id = record.blobID.hex();
    item.blobID = record.blobID;
    item.msgID = record.msgID;
    item.fileName = record.name;
    item.url = attachmentLocalFileURL(record);
    const bool videoByName =
        record.name && attachmentPreviewCategory(*record.name) == AttachmentPreviewCategory::video;
    const bool videoByType = record.mime && record.mime->toLower().startsWith(QLatin1String("video/"));
    // Either sign is enough for a video, and whatever shows neither becomes an image. A nameless
    // record of type "VIDEO/MP4" is lowered first and counts as video; one with neither name nor
    // type counts as image.
    item.kind = videoByName || videoByType ? MediaGalleryItem::Kind::video : MediaGalleryItem::Kind::image;
    return item;
}

// Reads the attachment row again instead of relying on item.url, which was filled when the gallery
// was built. A missing blob id, missing row, failed read or vanished model all give no URL.
QCoro::Task<std::optional<QUrl>> AppModel::localAttachmentURL(MediaGalleryItem item)
{
    if (!item.blobID)
        co_return std::nullopt;
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    const BlobID blobID = *item.blobID;
    std::optional<AttachmentRecord> record;
    try {
        auto fetch = [store, blobID] { return store->fetchAttachment(blobID); };
        auto fetching = offMainThread(std::move(fetch));
        record = co_await fetching;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!record || !self)
        co_return std::nullopt;
    co_return self->attachmentLocalFileURL(*record);
}

// Uses the item's own message id when it has one and otherwise looks it up through the attachment
// row. Nothing of the model is used after the first suspension, so there is no QPointer here.
QCoro::Task<std::optional<MessageRecord>> AppModel::galleryMessage(MediaGalleryItem item)
{
    ChatStore* store = m_store.get();
    std::optional<MessageID> messageID = item.msgID;
    try {
        if (!messageID && item.blobID) {
            const BlobID blobID = *item.blobID;
            auto fetch = [store, blobID] { return store->fetchAttachment(blobID); };
            auto fetching = offMainThread(std::move(fetch));
            const std::optional<AttachmentRecord> record = co_await fetching;
            if (record)
                messageID = record->msgID;
        }
        if (!messageID)
            co_return std::nullopt;
        const MessageID id = *messageID;
        auto fetchMessage = [store, id] { return store->fetchMessage(id); };
        auto fetchingMessage = offMainThread(std::move(fetchMessage));
        const std::optional<MessageRecord> message = co_await fetchingMessage;
        co_return message;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> AppModel::deleteMessages(QList<MessageID> messageIDs)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    const std::vector<MessageID> ids(messageIDs.begin(), messageIDs.end());
    std::exception_ptr failure;
    try {
        auto remove = [store, ids] { store->deleteMessages(ids); };
        auto removing = offMainThread(std::move(remove));
        co_await removing;
    } catch (...) {
        // Kept for after the handler, where the model's existence is checked before the warning is
        // shown. Success is not announced here.
        failure = std::current_exception();
    }
    if (failure && self)
        showWarning(AppModelText::tr("删除失败：") + userMessage(failure));
}

} // namespace tessarin
