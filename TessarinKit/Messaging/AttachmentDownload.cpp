// Downloading and opening attachments, fetching thumbnails and mapping vault files to blobs.

#include "TessarinKit/Messaging/AttachmentService.h"

#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Messaging/BlockingWork.h"
#include "TessarinKit/Messaging/ExpiredTokenRetry.h"
#include "TessarinKit/Messaging/ChatImageCodec.h"
#include "TessarinKit/Messaging/ImageSniffer.h"
#include "TessarinKit/Messaging/LinkedStop.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace tessarin {

namespace {

// Holds the decoded binary form of a descriptor. parseDescriptor checks the lengths before it
// builds one, so the download code can use the fields without checking again.
struct OpenedDescriptor {
    BlobID blobID;
    crypto::SymmetricKey key;
    QByteArray noncePrefix;
    QByteArray sha256;
};

// The descriptor's id, key, nonce prefix and digest, each of its exact length.
OpenedDescriptor parseDescriptor(const MessagePayload::Attachment& descriptor)
{
    const BlobID blobID = BlobID::fromHex(descriptor.blobId);
    const std::optional<QByteArray> key = base64::decodeStrict(descriptor.key);
    const std::optional<QByteArray> prefix = base64::decodeStrict(descriptor.noncePrefix);
    const std::optional<QByteArray> digest = base64::decodeStrict(descriptor.sha256);
    // The key and digest must be 32 bytes and the nonce prefix 4. Text that is not strict base64
    // is refused the same way as a wrong length, before any network request is made.
    if (!key || key->size() != 32 || !prefix || prefix->size() != 4 || !digest || digest->size() != 32)
        throw AttachmentError::missingDescriptor(blobID);
    return OpenedDescriptor{blobID, crypto::SymmetricKey(*key), *prefix, *digest};
}

// Gets the message by rethrowing the stored exception, since an exception_ptr cannot be inspected
// directly. Something not derived from std::exception gets a fixed text.
QString describe(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

QString AttachmentService::expiredText()
{
    return QCoreApplication::translate("AttachmentService", "服务端已过期（附件保留 60 天）");
}

// Fetches the sealed blob into a scratch file, checks its digest and decrypts it to `destination`.
// The arguments are taken by value because the coroutine outlives the call that started it. On
// failure `destination` is not removed here: downloadAndPlace and fetchThumbnail each delete their
// own plaintext scratch file.
QCoro::Task<void> AttachmentService::downloadBlob(MessagePayload::Attachment descriptor, QString destination,
                                                  std::stop_token callerStop)
{
    const OpenedDescriptor opened = parseDescriptor(descriptor);
    // One token made from the caller's and the service's is handed to both the download and the
    // decryption.
    const LinkedStop linked(callerStop, serviceStop());
    const std::stop_token stop = linked.token();
    const QString sealedPath = vault().scratchFile(QStringLiteral("dl"));
    // Derived from the descriptor's chunk size and count, and passed to both download attempts as
    // their size limit.
    const qint64 sealedLimit = BlobCodec::sealedSizeLimit(descriptor.chunkSize, descriptor.chunks);
    try {
        try {
            ExpiredTokenRetry retry(m_session);
            try {
                // Tasks are made before they are awaited: GCC 12 destroys the temporaries of an
                // await inside a try block twice.
                const QCoro::Task<void> download = m_api.downloadBlob(opened.blobID, sealedPath, stop, sealedLimit);
                co_await download;
            } catch (...) {
                // C++ forbids co_await inside a catch handler, so the handler only reports the
                // failure to `retry`; the awaited recovery follows after the block.
                retry.failed();
            }
            // The second attempt happens at most once. Its errors leave through the same outer
            // handler, so a 404 here also becomes `gone`.
            if (retry.needed()) {
                co_await retry.recover();
                const QCoro::Task<void> again = m_api.downloadBlob(opened.blobID, sealedPath, stop, sealedLimit);
                co_await again;
            }
        } catch (const APIClient::APIError& error) {
            // Only an HTTP 404 means the server no longer has the blob. markFailed relies on this
            // distinct error to store the attachment as expired instead of failed.
            if (error.kind() == APIClient::APIError::Kind::http && error.status() == 404)
                throw AttachmentError::gone(opened.blobID);
            throw;
        }
        // The digest is checked before anything is decrypted: a substituted or damaged download
        // never yields a plaintext file.
        const qint64 chunkSize = descriptor.chunkSize;
        const qint64 chunks = descriptor.chunks;
        // The lambda captures copies only, so the blocking work does not reach into the service
        // while it runs.
        const auto opening = startBlocking([sealedPath, destination, opened, chunkSize, chunks, stop] {
            BlobCodec::verifyHash(sealedPath, opened.sha256);
            BlobCodec::open(sealedPath, destination, opened.blobID, opened.key, opened.noncePrefix, chunkSize, chunks,
                            stop);
        });
        BlockingOutcome<void> opened = co_await opening;
        opened.take();
        QFile::remove(sealedPath);
    } catch (...) {
        // The sealed copy is deleted on failure as well, including after a digest mismatch, so a
        // retry starts from an empty scratch file.
        QFile::remove(sealedPath);
        throw;
    }
}

// Lets one open per blob run at a time. m_opening holds the ids in progress, and m_openEnded wakes
// the waiting requests when one of them ends.
QCoro::Task<void> AttachmentService::openAttachment(BlobID blobID, std::stop_token stop)
{
    QPointer<AttachmentService> self(this);
    // The automatic loop and a click (or a headless client) can ask for the same blob at once:
    // the later request waits and then finds the file in place.
    while (m_opening.contains(blobID)) {
        // wakeAll resumes the waiters of every blob, and another waiter may already have claimed
        // this id again, so the loop checks the set after each wake-up.
        co_await m_openEnded.wait();
        if (!self)
            throw OperationCancelled();
    }
    // There is no suspension between the last check of the set and this insert, so no other
    // coroutine on this thread can claim the id in between.
    m_opening.insert(blobID);
    // The exception is held back so that success and failure share the cleanup below, and is
    // rethrown afterwards.
    std::exception_ptr failure;
    try {
        const QCoro::Task<void> opening = downloadAndPlace(blobID, stop);
        co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    // The service may have been deleted during the await; its set and wait queue are then gone
    // too.
    if (self) {
        m_opening.remove(blobID);
        m_openEnded.wakeAll();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Finds the blob's descriptor in its stored message, downloads to a scratch file and puts the
// result into the vault. The state goes from transferring to ready, or the catch block passes the
// failure to markFailed.
QCoro::Task<void> AttachmentService::downloadAndPlace(BlobID blobID, std::stop_token stop)
{
    const std::optional<AttachmentRecord> record = m_store.fetchAttachment(blobID);
    if (!record)
        throw AttachmentError::missingDescriptor(blobID);
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(now(), Qt::UTC);
    // A file already in place ends the request without a download. The state is corrected too if
    // it still says something else. This is the path a request takes after waiting for a
    // successful open of the same blob.
    if (record->localPath && vault().fileExists(*record->localPath)) {
        if (record->state != AttachmentState::ready)
            m_store.setAttachmentState(blobID, AttachmentState::ready, std::nullopt, std::nullopt, started);
        co_return;
    }
    // The key, nonce prefix and digest are taken from the message's payload, so an attachment
    // cannot be downloaded once its message or payload is gone.
    const std::optional<MessageRecord> message = m_store.fetchMessage(record->msgID);
    if (!message || !message->payload)
        throw AttachmentError::missingMessage(record->msgID);
    const MessagePayload payload = MessagePayload::decode(*message->payload);
    std::optional<MessagePayload::Attachment> descriptor;
    const QString hex = blobID.hex();
    for (const MessagePayload::Attachment& candidate : payload.att.value_or(QList<MessagePayload::Attachment>{})) {
        if (candidate.blobId == hex) {
            descriptor = candidate;
            break;
        }
    }
    if (!descriptor)
        throw AttachmentError::missingDescriptor(blobID);

    // The checks above throw without changing the stored state. Once this is written, a failure
    // goes through the catch block below.
    m_store.setAttachmentState(blobID, AttachmentState::transferring, std::nullopt, std::nullopt, started);
    QPointer<AttachmentService> self(this);
    const QString plain = vault().scratchFile(QStringLiteral("open"));
    try {
        const QCoro::Task<void> download = downloadBlob(*descriptor, plain, stop);
        co_await download;
        if (!self)
            throw OperationCancelled();
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(now(), Qt::UTC);
        // Stays empty until a file has found its place; an empty value below selects the plain
        // move into the vault.
        std::optional<QString> placed;
        std::optional<QString> storedName = descriptor->name;
        if (payload.t == MessagePayload::Kind::file) {
            // Copying a large file held the window.
            const auto importing = startBlocking([vault = vault(), plain, blobID, name = descriptor->name, at] {
                // A failed import is turned into an empty result instead of an error, so the
                // downloaded file is still kept through moveFile.
                try {
                    return std::optional<QString>(vault.importNamedFile(plain, blobID, name, at));
                } catch (const std::exception&) {
                    return std::optional<QString>();
                }
            });
            BlockingOutcome<std::optional<QString>> imported = co_await importing;
            placed = imported.take();
            if (!self)
                throw OperationCancelled();
        } else if (payload.t == MessagePayload::Kind::image || payload.t == MessagePayload::Kind::voice) {
            // The bytes say what the file is; a picture named "x.sh" by its sender stays a picture.
            const auto sniffing = startBlocking([plain] { return sniffedMediaExtension(plain); });
            BlockingOutcome<std::optional<QString>> sniffed = co_await sniffing;
            const std::optional<QString> extension = sniffed.take();
            // For example, PNG bytes give the blob's hex id plus ".png". With unrecognised bytes
            // the name is dropped altogether, and the sender's name is not used as a fallback.
            storedName = extension ? std::optional(blobID.hex() + QLatin1Char('.') + *extension) : std::nullopt;
        }
        // Reached by pictures and voice clips, by other payload kinds, and by files whose import
        // failed.
        if (!placed)
            placed = vault().moveFile(plain, blobID, storedName);
        m_store.setAttachmentState(blobID, AttachmentState::ready, placed, std::nullopt, at);
        // The import may leave the scratch file behind. After a move there is nothing left to
        // delete, and QFile::remove then merely returns false.
        QFile::remove(plain);
    } catch (...) {
        QFile::remove(plain);
        // A failed open never leaves the attachment transferring: nothing else would end that.
        if (self)
            markFailed(blobID, std::current_exception());
        throw;
    }
}

// Sorts the failure by rethrowing it. A `gone` blob is stored as expired with the text for the
// user; a failure that is no AttachmentError is stored as failed with its own message. Errors from
// the store itself are swallowed, so the caller can go on to rethrow the original one.
void AttachmentService::markFailed(const BlobID& blobID, const std::exception_ptr& failure)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(now(), Qt::UTC);
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const AttachmentError& error) {
            if (error.kind() != AttachmentError::Kind::gone)
                throw;
            m_store.setAttachmentState(error.blobID().value_or(blobID), AttachmentState::expired, std::nullopt,
                                       expiredText(), at);
            return;
        } catch (...) {
            m_store.setAttachmentState(blobID, AttachmentState::failed, std::nullopt, describe(failure), at);
        }
    } catch (const std::exception&) {
        // The state stays as it was; the next open or pump run writes it again.
    }
}

// Puts the attachment back to pending but keeps the failure's message with it.
void AttachmentService::markRetryable(const BlobID& blobID, const std::exception_ptr& failure)
{
    try {
        m_store.setAttachmentState(blobID, AttachmentState::pending, std::nullopt, describe(failure),
                                   QDateTime::fromMSecsSinceEpoch(now(), Qt::UTC));
    } catch (const std::exception&) {
        // It stays failed and waits for a manual retry.
    }
}

// Tells whether trying again is pointless. Codec, protocol and attachment errors count as
// permanent, which covers the `gone` that downloadBlob makes of a 404. Unknown exceptions count as
// temporary.
bool AttachmentService::isPermanentFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BlobCodec::CodecError&) {
        return true;
    } catch (const ProtoError&) {
        return true;
    } catch (const AttachmentError&) {
        return true;
    } catch (const APIClient::APIError& error) {
        // A 4xx answer is final except for 401, 408 and 429, which can pass with a new login or
        // more time. So 403 is permanent, while 429, 503 and an API error that is not of kind http
        // are not.
        const int status = error.status();
        return error.kind() == APIClient::APIError::Kind::http && status >= 400 && status < 500 && status != 401
            && status != 408 && status != 429;
    } catch (...) {
        return false;
    }
}

// Returns the extension without a dot. An unreadable file and unknown content both give nullopt,
// so the caller cannot tell them apart.
std::optional<QString> AttachmentService::sniffedMediaExtension(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = in.read(ImageSniffer::headLength);
    // The image formats must be tried before the "ftyp" test below: HEIF files begin with the same
    // kind of box and would otherwise be named m4a.
    switch (ImageSniffer::sniff(head)) {
    case ImageSniffer::Format::jpeg:
        return QStringLiteral("jpg");
    case ImageSniffer::Format::png:
    case ImageSniffer::Format::apng:
        return QStringLiteral("png");
    case ImageSniffer::Format::gif:
        return QStringLiteral("gif");
    case ImageSniffer::Format::webp:
        return QStringLiteral("webp");
    case ImageSniffer::Format::heif:
        return QStringLiteral("heic");
    case ImageSniffer::Format::tiff:
        return QStringLiteral("tiff");
    case ImageSniffer::Format::bmp:
        return QStringLiteral("bmp");
    case ImageSniffer::Format::unknown:
        break;
    }
    // Voice clips are AAC in an MP4 container: a file-type box at the start.
    if (head.size() >= 12 && head.mid(4, 4) == QByteArrayLiteral("ftyp"))
        return QStringLiteral("m4a");
    return std::nullopt;
}

// Checks the descriptor up front and silently ignores a bad one, as a thumbnail is optional. The
// exact lengths of the nonce prefix and digest are left to parseDescriptor, whose error ends in
// fetchThumbnail's catch.
void AttachmentService::scheduleThumbnailFetch(const MessagePayload::Thumb& thumb, const BlobID& owner)
{
    std::optional<BlobID> thumbID;
    try {
        thumbID = BlobID::fromHex(thumb.blobId);
    } catch (const std::exception&) {
        return;
    }
    const std::optional<QByteArray> key = base64::decodeStrict(thumb.key);
    if (!key || key->size() != 32 || !base64::decodeStrict(thumb.noncePrefix) || !base64::decodeStrict(thumb.sha256))
        return;
    // Only a thumbnail of one chunk and at most thumbnailMaxBytes is fetched; a size of zero or
    // less is refused.
    if (thumb.size < 1 || thumb.size > thumbnailMaxBytes || thumb.chunks != 1)
        return;
    if (m_thumbnailFetches.contains(*thumbID))
        return;
    // Recorded before the call because a QCoro task starts running at once, and fetchThumbnail
    // removes the id when it ends. The returned task is dropped, and the coroutine carries on by
    // itself.
    m_thumbnailFetches.insert(*thumbID);
    fetchThumbnail(thumb, *thumbID, owner);
}

// Nobody awaits this, so failures are swallowed and the end is announced by signal, whether or not
// a thumbnail was stored.
QCoro::Task<void> AttachmentService::fetchThumbnail(MessagePayload::Thumb thumb, BlobID thumbID, BlobID owner)
{
    QPointer<AttachmentService> self(this);
    const QString plain = vault().scratchFile(QStringLiteral("thumb-open"));
    try {
        // The thumbnail has the shape of an attachment descriptor; the download checks its
        // digest and opens it the same way.
        MessagePayload::Attachment descriptor;
        descriptor.blobId = thumb.blobId;
        descriptor.key = thumb.key;
        descriptor.noncePrefix = thumb.noncePrefix;
        descriptor.sha256 = thumb.sha256;
        descriptor.size = thumb.size;
        descriptor.chunkSize = thumb.chunkSize;
        descriptor.chunks = thumb.chunks;
        // No caller token is passed; downloadBlob still links in the service's own stop.
        const QCoro::Task<void> download = downloadBlob(descriptor, plain);
        co_await download;
        const auto measuring = startBlocking([plain] { return ChatImageCodec::pixelSize(plain); });
        BlockingOutcome<std::optional<QSize>> measured = co_await measuring;
        const std::optional<QSize> pixels = measured.take();
        const bool readable = pixels.has_value();
        // A file whose pixel size cannot be read is not stored; the scratch copy is removed below.
        if (self && readable) {
            // The file is stored under the thumbnail's own id, while its path is recorded on the
            // owning attachment.
            const QString placed = vault().moveFile(plain, thumbID, QStringLiteral("thumb.jpg"));
            m_store.setAttachmentThumbPath(owner, placed, QDateTime::fromMSecsSinceEpoch(now(), Qt::UTC));
        }
    } catch (const std::exception&) {
        // A thumbnail that failed leaves no trace but its missing path.
    }
    QFile::remove(plain);
    if (self) {
        // The id is freed before the signal, so a directly connected slot can schedule the same
        // thumbnail again. It is freed after a failure as well, which permits a later retry.
        m_thumbnailFetches.remove(thumbID);
        Q_EMIT thumbnailFetchEnded(thumbID);
    }
}

// Looks the file up by its path relative to the vault first, then tries to read the id from its
// name.
QCoro::Task<std::optional<BlobID>> AttachmentService::attachmentBlobID(QString file)
{
    // The trailing slash keeps siblings out: with the root "/data/vault", the path
    // "/data/vault2/a.png" does not match. cleanPath resolves ".." first, so a path that climbs
    // out of the vault does not match either.
    const QString root = QDir::cleanPath(vault().root()) + QLatin1Char('/');
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    if (path.startsWith(root)) {
        try {
            if (const std::optional<BlobID> found = m_store.attachmentBlobID(path.mid(root.size())))
                co_return found;
        } catch (const std::exception&) {
        }
    }
    try {
        // Only the last extension is cut off, so a blob's hex id followed by ".png" yields the id,
        // while a name such as "photo.old.png" leaves "photo.old", which is no id and gives
        // nullopt.
        co_return BlobID::fromHex(QFileInfo(path).completeBaseName());
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace tessarin
