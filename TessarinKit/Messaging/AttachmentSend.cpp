// Sending files and pictures: preparation, sealing and upload, the fan-out and the local copy.

#include "TessarinKit/Messaging/AttachmentService.h"

#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/BlobRecords.h"
#include "TessarinKit/Messaging/BlockingWork.h"
#include "TessarinKit/Messaging/ExpiredTokenRetry.h"
#include "TessarinKit/Messaging/ChatImageCodec.h"
#include "TessarinKit/Messaging/LinkedStop.h"
#include "TessarinKit/Messaging/MimeTypes.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

namespace tessarin {

namespace {

// The size the file system reports; 0 when it cannot be read.
qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

bool writeAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Access is narrowed to the owner while the file is still empty, before the first byte is
    // written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Leaving without commit() makes QSaveFile drop its temporary file, so a short write leaves an
    // existing file at the path as it was.
    if (file.write(data) != data.size())
        return false;
    return file.commit();
}

} // namespace

AttachmentRecord AttachmentService::recordOf(const MessagePayload::Attachment& descriptor, const BlobID& blobID,
                                             const MessageID& messageID, const ConversationID& conversationID,
                                             qint64 index, qint64 at)
{
    AttachmentRecord record;
    record.blobID = blobID;
    record.msgID = messageID;
    record.convID = conversationID;
    record.idx = index;
    record.name = descriptor.name;
    record.mime = descriptor.mime;
    record.size = descriptor.size;
    record.chunks = descriptor.chunks;
    record.chunkSize = descriptor.chunkSize;
    record.hasThumb = descriptor.thumb.has_value();
    record.updatedAt = at;
    return record;
}

AttachmentRecord AttachmentService::sentRecord(const MessagePayload::Attachment& descriptor, const BlobID& blobID,
                                               const Sent& sent, qint64 index, const std::optional<QString>& localPath,
                                               qint64 at)
{
    AttachmentRecord record = recordOf(descriptor, blobID, sent.messageID, sent.conversationID, index, at);
    record.localPath = localPath;
    // The state follows from the path alone: without a local copy the record is pending, which is
    // what the automatic download loop works through.
    record.state = localPath ? AttachmentState::ready : AttachmentState::pending;
    return record;
}

AttachmentService::Recipient AttachmentService::Recipient::of(const std::optional<UserID>& peer,
                                                             const std::optional<ConversationID>& group)
{
    // The group wins when both are given. One of the two must be set, because deliver()
    // dereferences the peer whenever there is no group.
    if (group)
        return Recipient{std::nullopt, group};
    return Recipient{peer, std::nullopt};
}

MessagePayload AttachmentService::attachmentPayload(MessagePayload::Kind kind,
                                                    const MessagePayload::Attachment& attachment)
{
    MessagePayload payload;
    payload.t = kind;
    payload.att = QList<MessagePayload::Attachment>{attachment};
    return payload;
}

void AttachmentService::PreparedImage::removeScratch() const
{
    // prepare() sets scratch only when url names that same copy, so the file the user chose is not
    // removed here.
    if (scratch)
        QFile::remove(*scratch);
}

// Turns the result of sealing into what a receiver needs to fetch, check and open the blob; the
// binary values travel as Base64 text. The name, type, thumbnail and pixel dimensions are not
// known here and are left to the caller.
MessagePayload::Attachment AttachmentService::descriptor(const BlobCodec::Sealed& sealed, qint64 plainSize)
{
    MessagePayload::Attachment attachment;
    attachment.blobId = sealed.blobID.hex();
    attachment.key = base64::encode(sealed.key.bytes());
    attachment.noncePrefix = base64::encode(sealed.noncePrefix);
    attachment.sha256 = base64::encode(sealed.sha256);
    attachment.size = plainSize;
    attachment.chunkSize = sealed.chunkSize;
    attachment.chunks = sealed.chunks;
    return attachment;
}

QCoro::Task<MessageID> AttachmentService::sendFile(QString file, UserID peer, MessagePayload::Kind kind,
                                                   std::optional<QString> text, Progress progress,
                                                   std::stop_token stop)
{
    return sendFileTo(std::move(file), Recipient::of(peer, std::nullopt), kind, std::move(text), std::move(progress),
                      std::move(stop));
}

QCoro::Task<MessageID> AttachmentService::sendFileToGroup(QString file, ConversationID group,
                                                          MessagePayload::Kind kind, std::optional<QString> text,
                                                          Progress progress, std::stop_token stop)
{
    return sendFileTo(std::move(file), Recipient::of(std::nullopt, group), kind, std::move(text), std::move(progress),
                      std::move(stop));
}

AttachmentService::PreparedImage AttachmentService::prepareImage(const QString& file, MessagePayload::Kind kind) const
{
    // Does its work on the calling thread, unlike sendFileTo(), which runs prepare() on a worker.
    // The caller takes over the scratch copy and has to call removeScratch() on the result.
    return prepare(file, kind, m_session.sendsOriginalImages(), vault().scratchFile(QStringLiteral("compress")));
}

AttachmentService::PreparedImage AttachmentService::prepare(const QString& file, MessagePayload::Kind kind,
                                                            bool sendsOriginals, const QString& scratch)
{
    const QString name = QFileInfo(file).fileName();
    // Anything but an image goes out as the chosen file itself, with no scratch copy to remove
    // later.
    if (kind != MessagePayload::Kind::image)
        return PreparedImage{file, name, mimeType(file), std::nullopt};
    // Cuts only the last suffix: "trip.day1.png" gives "trip.day1". A name such as ".png" leaves
    // nothing, and the fallback then yields "image.jpg" instead of a bare suffix.
    QString stem = QFileInfo(name).completeBaseName();
    if (stem.isEmpty())
        stem = QStringLiteral("image");
    // The compressed copy is a JPEG whatever the source was, so "photo.png" is sent as "photo.jpg"
    // with type image/jpeg. If encoding or writing fails, control falls through to the metadata
    // step below instead of failing the send.
    if (!sendsOriginals) {
        if (const std::optional<ChatImageCodec::Encoded> encoded = ChatImageCodec::encodeForSending(file)) {
            if (writeAtomically(scratch, encoded->data))
                return PreparedImage{scratch, stem + QStringLiteral(".jpg"), QStringLiteral("image/jpeg"), scratch};
        }
    }
    // Sent as it is, without what it says beyond its pixels and orientation (places, camera, author).
    if (const std::optional<ChatImageCodec::Unmarked> unmarked = ChatImageCodec::withoutMetadata(file)) {
        if (writeAtomically(scratch, unmarked->data)) {
            // A suffix here means the picture was encoded anew in another format, so name and type
            // must follow the new bytes: "photo.webp" with suffix "png" becomes "photo.png" and
            // image/png. Any suffix other than "png" is labelled image/jpeg.
            if (const std::optional<QString>& suffix = unmarked->reencodedSuffix) {
                const QString mime = *suffix == QLatin1String("png") ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
                return PreparedImage{scratch, stem + QLatin1Char('.') + *suffix, mime, scratch};
            }
            return PreparedImage{scratch, name, mimeType(file), scratch};
        }
    }
    return PreparedImage{file, name, mimeType(file), std::nullopt};
}

QCoro::Task<BlobCodec::Sealed> AttachmentService::sealAndUpload(QString file, QString label,
                                                                APIClient::BlobKind kind, Progress progress,
                                                                std::stop_token stop)
{
    const QString sealedPath = vault().scratchFile(label);
    // Opened before sealing starts, so that a sealed file left half written by a failure or a stop
    // is removed too. Removing a path that does not exist merely returns false.
    try {
        // Tasks are made before they are awaited: GCC 12 destroys the temporaries of an await
        // inside a try block twice.
        const auto sealing =
            startBlocking([file, sealedPath, stop] { return BlobCodec::seal(file, sealedPath, sealChunkSize, stop); });
        BlockingOutcome<BlobCodec::Sealed> sealedOutcome = co_await sealing;
        const BlobCodec::Sealed sealed = sealedOutcome.take();
        // A stop that came in while the worker was sealing is caught here, before any byte is
        // uploaded.
        if (stop.stop_requested())
            throw OperationCancelled();
        // C++ allows no co_await inside a catch handler. The handler therefore only hands the
        // failure to retry, and the recovery and second upload follow after it.
        ExpiredTokenRetry retry(m_session);
        try {
            const QCoro::Task<void> upload = m_api.uploadBlob(sealed.blobID, sealedPath, kind, sealed.sha256, progress, stop);
            co_await upload;
        } catch (...) {
            retry.failed();
        }
        if (retry.needed()) {
            co_await retry.recover();
            // The second attempt reuses the sealed file and blob id of the first, so the sealed
            // file must stay on disk until this point. If it fails as well, the outer handler
            // removes the file and passes the failure on.
            const QCoro::Task<void> again = m_api.uploadBlob(sealed.blobID, sealedPath, kind, sealed.sha256, progress, stop);
            co_await again;
        }
        QFile::remove(sealedPath);
        co_return sealed;
    } catch (...) {
        QFile::remove(sealedPath);
        throw;
    }
}

QCoro::Task<AttachmentService::Sent> AttachmentService::deliver(MessagePayload payload, Recipient recipient)
{
    // A group send needs neither the local identity nor resolved devices here; both belong to the
    // direct path below.
    if (recipient.group) {
        const MessageID id = co_await m_session.sendToGroup(payload, *recipient.group,
                                                            Proto::MessageClass::persistent, true);
        Sent sent;
        sent.messageID = id;
        sent.conversationID = *recipient.group;
        co_return sent;
    }
    // A copy is taken, so the identity used for resolving the targets stays the same across the
    // suspension.
    const std::optional<LocalIdentity> identity = m_session.currentIdentity();
    if (!identity)
        throw SessionError::notRegistered();
    QPointer<AttachmentService> self(this);
    const ChatSession::DirectTargets targets = co_await m_session.resolveDirectTargets(*identity, *recipient.peer);
    const ChatSession::SendOptions options =
        ChatSession::directSendOptions(*recipient.peer, targets.peer.dirHead, true);
    const MessageID id = co_await m_session.send(payload, targets.conversationID, targets.devices, options);
    // The identity is read again: a logout may have happened while the message went out.
    if (!self)
        throw OperationCancelled();
    const std::optional<LocalIdentity> after = m_session.currentIdentity();
    if (!after)
        throw SessionError::notRegistered();
    Sent sent;
    sent.messageID = id;
    sent.conversationID = targets.conversationID;
    co_return sent;
}

std::optional<QString> AttachmentService::keepSentFile(const AttachmentVault& vault, const QString& file,
                                                      const BlobID& blobID, const QString& name, const QDateTime& at)
{
    std::optional<QString> localPath;
    // The vault is given a copy, which leaves the sender's own file where it is. QFile::copy()
    // does not overwrite, so the scratch path must not exist yet.
    const QString named = vault.scratchFile(QStringLiteral("named"));
    if (QFile::copy(file, named)) {
        try {
            localPath = vault.importNamedFile(named, blobID, name, at);
        } catch (const std::exception&) {
            // Second choice when the dated import fails: the same copy is moved in without a date.
            // If that fails too, the path stays empty and the caller records the attachment as
            // pending.
            try {
                localPath = vault.moveFile(named, blobID, name);
            } catch (const std::exception&) {
            }
        }
    }
    // Clears up a copy that neither vault call took away; after a successful move there is nothing
    // left and this does nothing.
    QFile::remove(named);
    return localPath;
}

// Runs the whole send in a fixed order: prepare the file, seal and upload it, add thumbnail and
// dimensions for an image, deliver the message, keep a local copy, save the record. Each step uses
// results of earlier ones: the payload needs the sealed blob's key and digest, and the record
// needs the message id that delivery returns.
QCoro::Task<MessageID> AttachmentService::sendFileTo(QString file, Recipient recipient, MessagePayload::Kind kind,
                                                     std::optional<QString> text, Progress progress,
                                                     std::stop_token callerStop)
{
    const QFileInfo chosen(file);
    if (!chosen.exists() || chosen.isDir()) {
        // Refused after a suspension, never before one (a GCC 12 trap).
        co_await nextEventLoopTurn();
        throw AttachmentError::notAFile(file);
    }
    // Fires when either the caller or the service asks for a stop. The service's token is taken
    // once, at the start, so a later stopTransfers() still reaches this send although it replaces
    // the source.
    const LinkedStop linked(callerStop, serviceStop());
    const std::stop_token stop = linked.token();
    // Turns null if the service is destroyed while this coroutine is suspended; the tests below
    // then end the send as cancelled.
    QPointer<AttachmentService> self(this);

    // The setting is read once, here: a change during the send does not touch it.
    const bool sendsOriginals = m_session.sendsOriginalImages();
    const QString compressed = vault().scratchFile(QStringLiteral("compress"));
    const auto preparing =
        startBlocking([file, kind, sendsOriginals, compressed] { return prepare(file, kind, sendsOriginals, compressed); });
    BlockingOutcome<PreparedImage> preparedOutcome = co_await preparing;
    const PreparedImage prepared = preparedOutcome.take();
    // From here a scratch copy may exist, so both ways out of the block remove it. removeScratch()
    // uses only the prepared value and works even when the service is already gone.
    try {
        if (!self)
            throw OperationCancelled();
        // Measures the prepared file, not the chosen one. A 5000000 byte picture compressed to
        // 400000 bytes is described as 400000, the size a receiver has after opening the blob.
        const qint64 size = fileSize(prepared.url);
        const QCoro::Task<BlobCodec::Sealed> uploading =
            sealAndUpload(prepared.url, QStringLiteral("seal"), APIClient::BlobKind::attachment, progress, stop);
        const BlobCodec::Sealed sealed = co_await uploading;
        if (!self)
            throw OperationCancelled();
        MessagePayload::Attachment attachment = descriptor(sealed, size);
        attachment.mime = prepared.mime;
        attachment.name = prepared.name;
        if (kind == MessagePayload::Kind::image) {
            const QCoro::Task<std::optional<MessagePayload::Thumb>> thumbnail = uploadThumbnail(prepared.url, stop);
            // Stays empty when no thumbnail could be made or uploaded; the picture is then sent
            // without one.
            attachment.thumb = co_await thumbnail;
            if (!self)
                throw OperationCancelled();
            const QString url = prepared.url;
            // Measured on the prepared file, so that width and height fit the bytes that were
            // sent. If they cannot be read, both fields stay unset and the send goes on.
            const auto measuring = startBlocking([url] { return ChatImageCodec::pixelSize(url); });
            BlockingOutcome<std::optional<QSize>> measured = co_await measuring;
            const std::optional<QSize> pixels = measured.take();
            if (pixels) {
                attachment.w = pixels->width();
                attachment.h = pixels->height();
            }
        }
        MessagePayload payload = attachmentPayload(kind, attachment);
        payload.b = text;

        // Delivery waits for the uploads, otherwise a receiver could get a descriptor for a blob
        // the server does not have yet. deliver() takes no stop token, so the caller's token does
        // not reach it.
        const QCoro::Task<Sent> delivering = deliver(payload, recipient);
        const Sent sent = co_await delivering;
        if (!self)
            throw OperationCancelled();

        std::optional<QString> localPath;
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(now(), Qt::UTC);
        if (kind == MessagePayload::Kind::file) {
            // Copying a large file held the window.
            const auto keeping = startBlocking([vault = vault(), url = prepared.url, blobID = sealed.blobID,
                                                name = prepared.name, at] { return keepSentFile(vault, url, blobID, name, at); });
            BlockingOutcome<std::optional<QString>> kept = co_await keeping;
            localPath = kept.take();
            if (!self)
                throw OperationCancelled();
        } else {
            // The message is already out, so a failed import must not turn the send into an error.
            // The empty path makes sentRecord() mark the attachment as pending.
            try {
                localPath = vault().importFile(prepared.url, sealed.blobID, prepared.name);
            } catch (const std::exception&) {
            }
        }
        // Index 0, because this payload carries exactly one attachment.
        m_store.saveAttachment(
            sentRecord(attachment, sealed.blobID, sent, 0, localPath, now()));
        // Comes after the import above, which reads the scratch copy when there is one.
        prepared.removeScratch();
        co_return sent.messageID;
    } catch (...) {
        prepared.removeScratch();
        throw;
    }
}

QCoro::Task<std::optional<MessagePayload::Thumb>> AttachmentService::uploadThumbnail(QString file,
                                                                                     std::stop_token stop)
{
    const auto making = startBlocking([file] { return ChatImageCodec::thumbnail(file); });
    BlockingOutcome<std::optional<ChatImageCodec::Encoded>> made = co_await making;
    const std::optional<ChatImageCodec::Encoded> encoded = made.take();
    // No thumbnail could be made from this file, so nothing is written or uploaded.
    if (!encoded)
        co_return std::nullopt;
    const QString plain = vault().scratchFile(QStringLiteral("thumb"));
    std::optional<MessagePayload::Thumb> thumb;
    try {
        if (writeAtomically(plain, encoded->data)) {
            // The thumbnail becomes a sealed blob of its own beside the picture. It gets an empty
            // Progress, so its bytes do not show up in the progress of the main upload.
            const QCoro::Task<BlobCodec::Sealed> uploading =
                sealAndUpload(plain, QStringLiteral("thumb-seal"), APIClient::BlobKind::thumbnail, Progress(), stop);
            const BlobCodec::Sealed sealed = co_await uploading;
            MessagePayload::Thumb made;
            made.blobId = sealed.blobID.hex();
            made.key = base64::encode(sealed.key.bytes());
            made.noncePrefix = base64::encode(sealed.noncePrefix);
            made.sha256 = base64::encode(sealed.sha256);
            // The size before sealing, as in descriptor().
            made.size = encoded->data.size();
            made.chunkSize = sealed.chunkSize;
            made.chunks = sealed.chunks;
            made.w = encoded->width;
            made.h = encoded->height;
            // Assigned only once every field is filled, so the caller gets a complete thumbnail or
            // none.
            thumb = made;
        }
    } catch (const std::exception&) {
        thumb.reset();
    }
    // Reached after success and after a caught failure alike. sealAndUpload() has already removed
    // the sealed counterpart.
    QFile::remove(plain);
    co_return thumb;
}

} // namespace tessarin
