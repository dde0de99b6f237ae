// Voice messages and image batches: attachments sent byte for byte, without re-encoding.

#include "TessarinKit/Messaging/AttachmentService.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinKit/API/BlobRecords.h"
#include "TessarinKit/Messaging/LinkedStop.h"
#include "TessarinKit/Messaging/MimeTypes.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace tessarin {

// Uploads the recording, sends a voice message that describes it, then keeps a local copy and its
// record. The record is built from `sent`, so it can only be written after delivery.
QCoro::Task<MessageID> AttachmentService::sendVoice(std::optional<UserID> peer, std::optional<ConversationID> group,
                                                    QString url, qint64 durationMs, QByteArray waveform,
                                                    std::stop_token callerStop)
{
    if (!peer && !group)
        throw AttachmentError::notAFile(url);
    // Fires on the caller's stop or the service's. It lives in the coroutine frame, so its token
    // stays linked across the awaits.
    const LinkedStop linked(callerStop, serviceStop());
    QPointer<AttachmentService> self(this);
    const qint64 size = QFileInfo(url).size();
    const BlobCodec::Sealed sealed =
        co_await sealAndUpload(url, QStringLiteral("voice"), APIClient::BlobKind::attachment, Progress(), linked.token());
    MessagePayload::Attachment attachment = descriptor(sealed, size);
    // Fixed rather than looked up from the extension as sendImageBatch does.
    attachment.mime = QStringLiteral("audio/mp4");
    attachment.name = QFileInfo(url).fileName();
    attachment.durMs = durationMs;
    // Base64 turns the raw bytes into text the payload field can hold.
    attachment.waveform = QString::fromLatin1(waveform.toBase64());
    const MessagePayload payload = attachmentPayload(MessagePayload::Kind::voice, attachment);
    const Recipient recipient = Recipient::of(peer, group);
    const Sent sent = co_await deliver(payload, recipient);
    if (!self)
        throw OperationCancelled();
    // The message has gone out by now, so a failed copy does not fail the send: the record is
    // saved without a path.
    std::optional<QString> localPath;
    try {
        localPath = vault().importFile(url, sealed.blobID, attachment.name);
    } catch (const std::exception&) {
    }
    m_store.saveAttachment(sentRecord(attachment, sealed.blobID, sent, 0, localPath, now()));
    co_return sent.messageID;
}

// Uploads the images one by one and sends them as a single message. A failure up to and including
// delivery removes the vault copies, if the service still exists, and reaches the caller; after
// delivery, a record that cannot be saved is only logged.
QCoro::Task<MessageID> AttachmentService::sendImageBatch(QStringList urls, std::optional<UserID> peer,
                                                         std::optional<ConversationID> group, BatchProgress progress,
                                                         std::stop_token callerStop)
{
    if (urls.isEmpty() || urls.size() > maxBatchImages)
        throw ImageBatchError::invalidCount();
    const std::optional<LocalIdentity> identity = m_session.currentIdentity();
    if (!identity)
        throw SessionError::notRegistered();
    std::optional<ConversationID> conversationID = group;
    // A group is taken as it is and a peer gives the id of the direct conversation. With neither,
    // the send ends here, before an upload.
    if (!conversationID && peer)
        conversationID = Conversation::directID(identity->userID, *peer);
    if (!conversationID)
        throw SessionError::notConnected();

    const LinkedStop linked(callerStop, serviceStop());
    const std::stop_token stop = linked.token();
    QPointer<AttachmentService> self(this);
    QList<MessagePayload::Attachment> descriptors;
    QList<std::pair<BlobID, std::optional<QString>>> copies;
    Sent sent;
    try {
        for (const QString& url : urls) {
            if (stop.stop_requested() || !self)
                throw OperationCancelled();
            const QFileInfo info(url);
            if (!info.isFile())
                throw AttachmentError::notAFile(url);
            const QCoro::Task<BlobCodec::Sealed> uploading =
                sealAndUpload(url, QStringLiteral("image-batch"), APIClient::BlobKind::attachment, Progress(), stop);
            const BlobCodec::Sealed sealed = co_await uploading;
            // The service may have been destroyed during the await; its members, the vault
            // included, must not be touched after that.
            if (!self)
                throw OperationCancelled();
            MessagePayload::Attachment attachment = descriptor(sealed, info.size());
            attachment.mime = mimeType(url);
            attachment.name = info.fileName();
            const QString copy = vault().importFile(url, sealed.blobID, attachment.name);
            // copies and descriptors grow together, so index i means the same image in both; the
            // loop that saves the records relies on it.
            copies.append(std::make_pair(sealed.blobID, std::optional<QString>(copy)));
            descriptors.append(attachment);
            // Counts finished images: a batch of three reports 1, 2 and 3 of 3.
            if (progress)
                progress(int(descriptors.size()), int(urls.size()));
        }
        MessagePayload payload;
        payload.t = MessagePayload::Kind::image;
        payload.att = descriptors;
        const Recipient recipient = Recipient::of(peer, group);
        const QCoro::Task<Sent> delivering = deliver(payload, recipient);
        sent = co_await delivering;
    } catch (...) {
        // Until the message is sent the batch can be undone: its vault copies go.
        if (self) {
            for (const auto& copy : copies) {
                if (copy.second)
                    vault().removeFile(*copy.second);
            }
        }
        // Passes on the original exception, cancellation included.
        throw;
    }
    // The message is out, so its id is returned even though the service is gone and no record can
    // be written.
    if (!self)
        co_return sent.messageID;
    const qint64 at = now();
    for (qsizetype i = 0; i < descriptors.size(); ++i) {
        const MessagePayload::Attachment& attachment = descriptors.at(i);
        const AttachmentRecord record = sentRecord(attachment, copies.at(i).first, sent, i, copies.at(i).second, at);
        // Caught per image, so one failed record neither stops the others nor turns a sent message
        // into an error.
        try {
            m_store.saveAttachment(record);
        } catch (const std::exception& error) {
            qCCritical(log::session).noquote()
                << QString::fromUtf8("图片组本地附件索引保存失败: %1").arg(privateValue(QString::fromUtf8(error.what())));
        }
    }
    co_return sent.messageID;
}

} // namespace tessarin
