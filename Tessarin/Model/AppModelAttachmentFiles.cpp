// Received attachments (download, open, gallery, local files), clearing a conversation's
// history, the conversation with oneself, peers and safety numbers.

#include "Tessarin/Model/AppModel.h"

#include "TessarinKit/Session/OffMainThread.h"
#include "Tessarin/Model/SearchModel.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/Crypto/SafetyNumber.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

namespace {
// Resolves received attachments to files the vault holds and carries out the model's actions on
// them and on conversations. Store reads run off the main thread; a blob with no local file is
// fetched through the session and then looked up again, because the path is known only from its
// record. After an await the model may be gone, so most tasks test a QPointer before touching
// members again. Failures end as a warning, an empty result or a MediaGalleryLoadError, depending
// on who has to show them. The text below is only marked for translation here and is looked up
// where it is used.
const char* const galleryUnavailable = QT_TRANSLATE_NOOP("AppModel", "图片列表暂不可用，请重试");
}

QString AppModel::vaultFilePath(const QString& relativePath) const
{
    return m_vault->url(relativePath);
}

// The exception is kept and ends here as a warning, so a caller awaiting this task can't tell a
// failed download from a finished one.
QCoro::Task<void> AppModel::downloadAttachment(BlobID blobID)
{
    QPointer<AppModel> self(this);
    std::exception_ptr failure;
    try {
        co_await m_session->openAttachment(blobID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        showWarning(AppModelText::tr("下载失败：") + userMessage(failure));
}

// Opens the file first and reports it as viewed only if that succeeded; a refused open ends with a
// warning and sends nothing.
QCoro::Task<void> AppModel::openAttachmentFile(QUrl url, QString application)
{
    QPointer<AppModel> self(this);
    // The local copy keeps the opener alive while the open is awaited, even if the model is
    // destroyed meanwhile.
    std::shared_ptr<FileOpener> opener = m_fileOpener;
    std::optional<QString> refusal;
    try {
        QCoro::Task<void> opening = opener->open(url.toLocalFile(), application);
        co_await std::move(opening);
    } catch (const FileOpener::OpenError& error) {
        refusal = error.localizedDescription();
    } catch (const std::exception& error) {
        refusal = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (refusal) {
        showWarning(AppModelText::tr("打开文件失败：") + *refusal);
        co_return;
    }
    // The path is mapped back to its blob; a file that belongs to no attachment is opened without
    // any viewed report.
    if (const std::optional<BlobID> blobID = m_session->attachmentMessageID(url.toLocalFile()))
        co_await markAttachmentViewed(*blobID);
}

QCoro::Task<void> AppModel::markAttachmentViewed(BlobID blobID)
{
    try {
        co_await m_session->markAttachmentViewed(blobID);
    } catch (const std::exception&) {
        // Viewing is only announced to the sender; a failure changes nothing the user sees.
    }
}

// Loads all attachments of the message that holds the chosen blob and selects that blob among
// them. A failure of the first read passes to the caller unchanged, while one of the second
// becomes a load error with the gallery text.
QCoro::Task<MediaGallerySelection> AppModel::openAttachmentGallery(BlobID blobID)
{
    ChatStore* store = m_store.get();
    // Work is named before it is awaited: GCC 12 destroys temporaries of an awaited expression twice.
    auto fetchChosen = [store, blobID] { return store->fetchAttachment(blobID); };
    auto fetchingChosen = offMainThread(std::move(fetchChosen));
    const std::optional<AttachmentRecord> chosen = co_await fetchingChosen;
    if (!chosen)
        throw MediaGalleryLoadError::unavailable();
    const MessageID messageID = chosen->msgID;
    std::vector<AttachmentRecord> records;
    try {
        auto fetch = [store, messageID] { return store->fetchMessageAttachments(messageID); };
        auto fetching = offMainThread(std::move(fetch));
        records = co_await fetching;
    } catch (const std::exception&) {
        throw MediaGalleryLoadError::failed(localizedText(galleryUnavailable));
    }
    QList<MediaGalleryItem> items;
    for (const AttachmentRecord& record : records) {
        MediaGalleryItem item;
        item.id = record.blobID.hex();
        item.blobID = record.blobID;
        // An attachment without a local file stays in the list, just without a URL.
        if (const std::optional<QUrl> url = attachmentLocalFileURL(record))
            item.url = url;
        item.kind = MediaGalleryItem::Kind::image;
        items.append(item);
    }
    // The selection is looked up by the same hex form that was given to the items as id; the two
    // must stay in step or nothing is selected.
    std::optional<MediaGallerySelection> selection = MediaGallerySelection::make(items, blobID.hex());
    if (!selection)
        throw MediaGalleryLoadError::unavailable();
    co_return *selection;
}

QCoro::Task<void> AppModel::openMessageImageGallery(BlobID blobID)
{
    return presentMediaGallery(openAttachmentGallery(blobID), [this] { showWarning(localizedText(galleryUnavailable)); });
}

// Looks for the local file, asks the session for it if there is none, then looks once more. An
// error from the session passes through to the caller, whereas a missing file after the second
// look becomes the unavailable error.
QCoro::Task<QUrl> AppModel::attachmentFileURL(BlobID blobID)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    // A copy of the vault goes into the lookup, which runs off the main thread and so never
    // reaches through the model.
    const AttachmentVault vault = *m_vault;
    // The local file when the record names one the vault holds (the vault confines the path).
    const auto localFile = [store, vault, blobID]() -> std::optional<QString> {
        const std::optional<AttachmentRecord> record = store->fetchAttachment(blobID);
        if (record && record->localPath && vault.fileExists(*record->localPath))
            return vault.url(*record->localPath);
        return std::nullopt;
    };
    std::optional<QString> present;
    try {
        auto looking = offMainThread(localFile);
        present = co_await looking;
    } catch (const std::exception&) {
        // A failing read is asked of the engine like a missing record.
    }
    if (!present) {
        if (!self)
            throw MediaGalleryLoadError::unavailable();
        QCoro::Task<void> opening = m_session->openAttachment(blobID);
        co_await std::move(opening);
        if (!self)
            throw MediaGalleryLoadError::unavailable();
        bool readFailed = false;
        try {
            auto lookingAgain = offMainThread(localFile);
            present = co_await lookingAgain;
        } catch (const std::exception&) {
            readFailed = true;
        }
        if (readFailed || !present)
            throw MediaGalleryLoadError::unavailable();
    }
    if (self)
        self->markAttachmentViewed(blobID); // not awaited: viewing reports nothing
    co_return QUrl::fromLocalFile(*present);
}

// Gives no info when the record is missing or can't be read. The name falls back from the recorded
// one to the local file's name and last to the blob's hex, so there is one even before a download.
QCoro::Task<std::optional<AppModel::AttachmentFileInfo>> AppModel::attachmentFileInfo(BlobID blobID)
{
    ChatStore* store = m_store.get();
    std::optional<AttachmentRecord> record;
    try {
        auto fetch = [store, blobID] { return store->fetchAttachment(blobID); };
        auto fetching = offMainThread(std::move(fetch));
        record = co_await fetching;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!record)
        co_return std::nullopt;
    AttachmentFileInfo info;
    info.size = record->size;
    if (record->name)
        info.name = *record->name;
    else if (const std::optional<QUrl> file = attachmentLocalFileURL(*record))
        info.name = file->fileName();
    else
        info.name = blobID.hex();
    co_return info;
}

std::optional<QUrl> AppModel::attachmentLocalFileURL(const AttachmentRecord& record) const
{
    // A recorded path alone is not enough: the file must also exist, otherwise the attachment
    // counts as not downloaded.
    if (record.localPath && m_vault->fileExists(*record.localPath))
        return QUrl::fromLocalFile(vaultFilePath(*record.localPath));
    return std::nullopt;
}

// Prefers the full file and uses the thumbnail only while that is absent.
std::optional<QUrl> AppModel::attachmentPreviewFileURL(const AttachmentRecord& record) const
{
    if (const std::optional<QUrl> file = attachmentLocalFileURL(record))
        return file;
    if (record.thumbPath && m_vault->fileExists(*record.thumbPath))
        return QUrl::fromLocalFile(vaultFilePath(*record.thumbPath));
    return std::nullopt;
}

// Clears the store first; only after that succeeds are the signal, search, open view and
// notifications brought into line. False means the clear failed or the model went away midway, so
// the history may already be gone.
QCoro::Task<bool> AppModel::clearConversationHistory(ConversationID conversationID)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    std::exception_ptr failure;
    try {
        auto clear = [store, conversationID] { store->clearConversation(conversationID); };
        auto clearing = offMainThread(std::move(clear));
        co_await clearing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        showWarning(AppModelText::tr("清空聊天记录失败：") + userMessage(failure));
        co_return false;
    }
    Q_EMIT conversationHistoryCleared(conversationID);
    co_await m_search->search();
    if (!self)
        co_return false;
    // Checked after the awaits, so it is the conversation selected now that counts. The anchor and
    // highlights may point at cleared messages and are dropped before the conversation is selected
    // anew.
    if (m_selectedConversation == conversationID) {
        setHistoryAnchor(std::nullopt);
        setPendingHistoryHighlight(std::nullopt);
        setHighlightedMessage(std::nullopt);
        selectConversation();
    }
    // No member is used after this last await, so holding the center by a local pointer is enough.
    std::shared_ptr<NotificationCenter> notifications = m_notifications;
    co_await notifications->removeDelivered(conversationID.hex());
    co_return true;
}

bool AppModel::isSelfConversation(const ConversationID& conversationID) const
{
    const std::optional<ConversationID> own = selfConversationID();
    return own && *own == conversationID;
}

// Empty for an unknown conversation, for one without a peer, and for a peer who is not among the
// contacts.
std::optional<ContactRecord> AppModel::peerContact(const ConversationID& conversationID) const
{
    const std::optional<ConversationRecord> conversation = findConversation(conversationID);
    if (!conversation || !conversation->peerUserID)
        return std::nullopt;
    const auto contact = m_contacts.constFind(*conversation->peerUserID);
    if (contact == m_contacts.constEnd())
        return std::nullopt;
    return *contact;
}

QStringList AppModel::safetyNumberGroups(const ContactRecord& contact) const
{
    if (!m_identity)
        return {};
    const QByteArray ownID = m_identity->userID.toByteArray();
    const QString own = SafetyNumber::compute(m_identity->ikSig.publicKey().raw(), m_identity->ikDh.publicKey().raw(),
                                              ownID);
    const QString theirs = SafetyNumber::compute(contact.ikSigPub, contact.ikDhPub, contact.userID.toByteArray());
    // Sorting the two halves gives both sides the same number: with own "222" and theirs "111"
    // this yields "111222", and the peer, with the roles swapped, gets "111222" too.
    const QString joined = theirs < own ? theirs + own : own + theirs;
    return SafetyNumber::groups(joined);
}

} // namespace tessarin
