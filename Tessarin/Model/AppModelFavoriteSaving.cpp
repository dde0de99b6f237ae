// Saving a chat message as a favorite.

#include "Tessarin/Model/AppModel.h"

#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/Text/IsolatedText.h"
#include "TessarinCore/Text/VisibleName.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

namespace {

FavoriteKind favoriteKind(const QString& messageKind)
{
    if (messageKind == QLatin1String("image"))
        return FavoriteKind::image;
    if (messageKind == QLatin1String("file"))
        return FavoriteKind::file;
    if (messageKind == QLatin1String("voice"))
        return FavoriteKind::voice;
    return FavoriteKind::text;
}

std::optional<BlobID> parsedBlobID(const QString& text)
{
    try {
        return BlobID::fromHex(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<void> AppModel::favoriteMessage(MessageRecord message)
{
    QPointer<AppModel> self(this);
    std::optional<MessagePayload> payload;
    if (message.payload) {
        try {
            payload = MessagePayload::decode(*message.payload);
        } catch (const std::exception&) {
            // An unreadable payload saves the message without its attachment.
        }
    }
    std::optional<MessagePayload::Attachment> attachment;
    if (payload && payload->att && !payload->att->isEmpty())
        attachment = payload->att->first();

    // The sender: a contact by its note or name, this account by its name, anyone else by id.
    QString senderName;
    if (m_contacts.contains(message.senderUserID))
        senderName = displayName(message.senderUserID);
    else if (message.outgoing)
        senderName = m_identity ? visibleName(m_identity->username) : QString::fromUtf8("我");
    else
        senderName = message.senderUserID.shortHex();

    std::optional<QString> localPath;
    if (attachment) {
        if (const std::optional<BlobID> blobID = parsedBlobID(attachment->blobId)) {
            ChatStore* store = m_store.get();
            const BlobID id = *blobID;
            try {
                auto fetch = [store, id] { return store->fetchAttachment(id); };
                auto fetching = offMainThread(std::move(fetch));
                const std::optional<AttachmentRecord> record = co_await fetching;
                if (record)
                    localPath = record->localPath;
            } catch (const std::exception&) {
                // The engine fetches the message's blob itself.
            }
            if (!self)
                co_return;
        }
    }

    FavoriteRecord record;
    record.favID = SyncItemID::random();
    record.kind = favoriteKind(message.kind);
    if (attachment && attachment->name)
        // As the file is saved: an override in a peer's name would turn its extension around
        // (风景\u202Egpj.exe reading as 风景exe.jpg) wherever the title is shown.
        record.title = AttachmentVault::withoutDirectionControls(*attachment->name);
    else
        // Both names in their own direction: an override in the sender's would turn the rest around.
        record.title = isolated(senderName) + QString::fromUtf8(" · ") + isolated(conversationTitle(message.convID));
    if (message.body)
        record.body = *message.body;
    else if (payload)
        record.body = payload->previewText();
    record.sourceMsgID = message.msgID;
    record.sourceConvID = message.convID;
    record.sourceSenderID = message.senderUserID;
    record.sourceSentAt = message.sentAt;
    if (attachment) {
        record.blobID = parsedBlobID(attachment->blobId);
        record.sizeBytes = attachment->size;
    }
    record.localPath = localPath;
    record.createdAt = m_clock->nowMillis();
    record.updatedAt = record.createdAt;

    std::exception_ptr failure;
    bool keptLocally = false;
    try {
        QCoro::Task<bool> saving = m_session->saveFavorite(std::move(record), std::move(attachment));
        keptLocally = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showWarning(AppModelText::tr("收藏失败：") + userMessage(failure));
    else if (keptLocally)
        showWarning(AppModelText::tr("收藏空间已满（500 MB），这条收藏只保存在本机"));
    else
        showSuccess(AppModelText::tr("已收藏"));
}

} // namespace tessarin
