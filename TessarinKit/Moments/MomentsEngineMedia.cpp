// Media of stored posts: one shared download per blob, checked and decrypted into the vault,
// background passes over every stored medium, and where a downloaded file lies.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "Platform/Crypto/SymmetricKey.h"
#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Moments/BackgroundWork.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinKit/Moments/MomentsDownload.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace tessarin {

namespace {

// Fetches the encrypted media of stored posts and puts the decrypted files into the vault.
// momentImage lets callers for the same blob share one download, and runDownload does the work: it
// takes key, hash and sizes from the verified post, transfers to a scratch file, then checks,
// decrypts and moves the file in the background. The attachment row follows along, from
// downloading to present, failed or gone from the server. downloadMomentImages runs the stored
// attachments through momentImage one after another, while cachedMomentImageURL merely looks for a
// finished file.
constexpr std::chrono::seconds videoTimeout{300};
constexpr std::chrono::seconds mediumTimeout{45};

// Rethrowing is the way to learn the type behind an exception_ptr. An HTTP 404 alone counts as
// gone; a timeout or a hash mismatch does not.
bool isGone(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIClient::APIError& e) {
        return e.kind() == APIClient::APIError::Kind::http && e.status() == 404;
    } catch (...) {
        return false;
    }
}

// The post of a medium, when it is verified and its payload decodes and validates.
std::optional<MomentPostPayload> verifiedContent(const std::optional<MomentPostRecord>& post)
{
    if (!post || !post->sigVerified || !post->payload)
        return std::nullopt;
    return MomentPostPayload::decode(*post->payload);
}

} // namespace

// The first caller for a blob runs the download, and later ones wait for it and get the same
// result or error. Only the first caller's stop token reaches the download.
QCoro::Task<void> MomentsEngine::momentImage(BlobID blobID, std::stop_token stop)
{
    if (const auto running = m_momentImageDownloads.constFind(blobID); running != m_momentImageDownloads.cend()) {
        // This shared copy keeps the download alive after its map entry has been erased.
        const std::shared_ptr<Download> download = *running;
        if (!download->done)
            co_await download->finished.wait();
        if (download->error)
            std::rethrow_exception(download->error);
        co_return;
    }
    const auto download = std::make_shared<Download>();
    // Inserted before anything suspends, so a second call for this blob finds the entry and does
    // not start another transfer.
    m_momentImageDownloads.insert(blobID, download);
    QPointer<MomentsEngine> self(this);
    {
        // If stop was already requested, the callback runs during construction and the download
        // begins with its own token stopped.
        std::stop_callback forward(stop, [download] { download->stop.request_stop(); });
        try {
            co_await runDownload(blobID, download->stop.get_token());
        } catch (...) {
            download->error = std::current_exception();
        }
    }
    // Set before waking the waiters, so a caller that arrives afterwards reads the result and does
    // not wait for a wake-up that has passed.
    download->done = true;
    download->finished.wakeAll();
    if (self) {
        // The id is compared so that a newer download entered under the same blob is not erased by
        // an older one.
        const auto entry = m_momentImageDownloads.constFind(blobID);
        if (entry != m_momentImageDownloads.cend() && (*entry)->id == download->id)
            m_momentImageDownloads.erase(entry);
    }
    if (download->error)
        std::rethrow_exception(download->error);
}

QCoro::Task<void> MomentsEngine::runDownload(BlobID blobID, std::stop_token stop)
{
    co_await nextEventLoopTurn();
    QString downloaded;
    QString opened;
    QPointer<MomentsEngine> self(this);
    // Cleaning up involves an await, which C++ forbids inside a catch block, so the error is
    // carried out of the try block first.
    std::exception_ptr failure;
    try {
        if (stop.stop_requested())
            throw OperationCancelled();
        const std::optional<MomentAttachmentRecord> row = m_store.fetchMomentAttachment(blobID);
        if (!row)
            throw MomentImageError(MomentImageError::Kind::missingDescriptor);
        const AttachmentVault vault = m_session.m_vault;
        // A file already in the vault corrects the stored state and ends the call without a
        // transfer.
        if (row->localPath && vault.fileExists(*row->localPath)) {
            m_store.updateMomentAttachmentState(blobID, MomentAttachmentRecord::present, std::nullopt);
            co_return;
        }
        const std::optional<MomentPostPayload> content = verifiedContent(m_store.fetchMomentPost(row->postID));
        if (!content)
            throw MomentImageError(MomentImageError::Kind::unverifiedPost);
        // The ids are compared in parsed form, and an attachment with a malformed id is passed
        // over without hiding the others.
        std::optional<Attachment> descriptor;
        for (const Attachment& candidate : content->blobAttachments()) {
            try {
                if (BlobID::fromHex(candidate.blobId) == blobID) {
                    descriptor = candidate;
                    break;
                }
            } catch (const std::exception&) {
            }
        }
        if (!descriptor)
            throw MomentImageError(MomentImageError::Kind::missingDescriptor);
        const auto key = base64::decodeStrict(descriptor->key);
        const auto noncePrefix = base64::decodeStrict(descriptor->noncePrefix);
        const auto sha256 = base64::decodeStrict(descriptor->sha256);
        // Key and hash must be 32 bytes and the nonce prefix 4. Checking here means that a bad
        // descriptor costs no transfer and never sets the row to downloading.
        if (!key || key->size() != 32 || !noncePrefix || noncePrefix->size() != 4 || !sha256 || sha256->size() != 32)
            throw MomentImageError(MomentImageError::Kind::missingDescriptor);
        // Only the video itself gets 300 seconds; its poster and the images get 45.
        const bool isVideo = content->video && content->video->blobId == descriptor->blobId;

        m_store.updateMomentAttachmentState(blobID, MomentAttachmentRecord::downloading, std::nullopt);
        downloaded = vault.scratchFile(QStringLiteral("moment-download"));
        opened = vault.scratchFile(QStringLiteral("moment-open"));

        // Only the transfer is timed.
        std::stop_source transfer;
        // The caller and the clock both stop the transfer through one source, so timedOut is
        // needed to tell a timeout from a cancellation in the catch block below.
        std::stop_callback forward(stop, [&transfer] { transfer.request_stop(); });
        bool timedOut = false;
        QTimer clock;
        clock.setSingleShot(true);
        clock.setTimerType(Qt::CoarseTimer);
        QObject::connect(&clock, &QTimer::timeout, [&transfer, &timedOut] {
            timedOut = true;
            transfer.request_stop();
        });
        clock.start(isVideo ? videoTimeout : mediumTimeout);
        try {
            co_await m_api.downloadBlob(blobID, downloaded, transfer.get_token(),
                                        BlobCodec::sealedSizeLimit(descriptor->chunkSize, descriptor->chunks));
        } catch (...) {
            if (timedOut)
                throw MomentImageError(MomentImageError::Kind::timedOut);
            throw;
        }
        clock.stop();
        // A stop can arrive just as the transfer completes, and the engine may be gone after the
        // await.
        if (stop.stop_requested() || !self)
            throw OperationCancelled();

        // Everything is captured by value, so the background work does not depend on the engine or
        // on this coroutine's variables.
        QFuture<QString> importing = runInBackground(
            [vault, downloaded, opened, blobID, key = *key, noncePrefix = *noncePrefix, sha256 = *sha256,
             descriptor = *descriptor, stop] {
                if (stop.stop_requested())
                    throw OperationCancelled();
                // The hash of the sealed file is checked before decryption, and the decrypted size
                // before the move, so a file that fails either check does not enter the vault.
                BlobCodec::verifyHash(downloaded, sha256);
                BlobCodec::open(downloaded, opened, blobID, crypto::SymmetricKey(key), noncePrefix,
                                descriptor.chunkSize, descriptor.chunks);
                const QFileInfo info(opened);
                // A missing output file counts as size -1, which differs from any real size.
                const qint64 size = info.exists() ? info.size() : -1;
                if (size != descriptor.size)
                    throw BlobCodec::CodecError::sizeMismatch(descriptor.size, size);
                if (stop.stop_requested())
                    throw OperationCancelled();
                return vault.moveFile(opened, blobID, descriptor.name);
            });
        const QString relativePath = co_await importing;
        if (!self)
            throw OperationCancelled();
        // Marked present only after the move, with the path the vault returned.
        m_store.updateMomentAttachmentState(blobID, MomentAttachmentRecord::present, relativePath);
        QFile::remove(downloaded);
        QFile::remove(opened);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // An empty name means that the failure came before the scratch files were chosen, so there is
    // nothing to remove.
    if (!downloaded.isEmpty()) {
        QFile::remove(downloaded);
        QFile::remove(opened);
    }
    // Cancellation is recorded too, as failed, so the row does not stay at downloading. The
    // original error is rethrown afterwards in either case.
    if (self)
        co_await recordDownloadFailure(blobID, failure);
    std::rethrow_exception(failure);
}

QCoro::Task<void> MomentsEngine::recordDownloadFailure(BlobID blobID, std::exception_ptr error)
{
    const qint64 state = isGone(error) ? MomentAttachmentRecord::goneFromServer : MomentAttachmentRecord::failed;
    ChatStore& store = m_store;
    // A failed write is only logged, so that the caller still receives the download error and not
    // this one.
    try {
        QFuture<void> writing =
            runInBackground([&store, blobID, state] { store.updateMomentAttachmentState(blobID, state, std::nullopt); });
        co_await writing;
    } catch (const std::exception& writeError) {
        qCCritical(log::session).noquote()
            << QString::fromUtf8("保存朋友圈图片失败状态失败：%1").arg(privateValue(QString::fromUtf8(writeError.what())));
    }
}

QCoro::Task<int> MomentsEngine::downloadMomentImages(std::function<QCoro::Task<void>(BlobID)> downloaded)
{
    const std::vector<MomentAttachmentRecord> rows = m_store.fetchAllMomentAttachments();
    QSet<BlobID> posters;
    // A post with several attachments has several rows, but its payload needs decoding only once.
    QSet<PostID> seen;
    for (const MomentAttachmentRecord& row : rows) {
        if (seen.contains(row.postID))
            continue;
        seen.insert(row.postID);
        std::optional<MomentPostPayload> content;
        // A store error ends the whole pass, whereas a payload that cannot be read just leaves its
        // post without a poster.
        try {
            content = verifiedContent(m_store.fetchMomentPost(row.postID));
        } catch (const StoreError&) {
            throw;
        } catch (const std::exception&) {
            continue;
        }
        if (!content || !content->videoPoster)
            continue;
        try {
            posters.insert(BlobID::fromHex(content->videoPoster->blobId));
        } catch (const std::exception&) {
        }
    }
    // Video posters are fetched first, and within both groups the stored order is kept: of rows A,
    // B, C and D with posters B and D, the result is B, D, A, C.
    std::vector<MomentAttachmentRecord> ordered;
    for (const MomentAttachmentRecord& row : rows) {
        if (posters.contains(row.blobID))
            ordered.push_back(row);
    }
    for (const MomentAttachmentRecord& row : rows) {
        if (!posters.contains(row.blobID))
            ordered.push_back(row);
    }

    QPointer<MomentsEngine> self(this);
    const AttachmentVault vault = m_session.m_vault;
    int failures = 0;
    for (const MomentAttachmentRecord& row : ordered) {
        if (!self)
            throw OperationCancelled();
        // A blob marked gone is tried again the first time a pass reaches it, and skipped from
        // then on while it remains in this set.
        const bool firstLook = !m_momentImageExpiryRechecked.contains(row.blobID);
        m_momentImageExpiryRechecked.insert(row.blobID);
        // The file is checked as well as the state, so a medium whose file has disappeared from
        // the vault is downloaded again.
        if (row.state == MomentAttachmentRecord::present && row.localPath && vault.fileExists(*row.localPath))
            continue;
        if (row.state == MomentAttachmentRecord::goneFromServer && !firstLook)
            continue;
        try {
            co_await momentImage(row.blobID);
        } catch (const std::exception& error) {
            qCCritical(log::session).noquote()
                << QString::fromUtf8("朋友圈图片下载失败：%1").arg(privateValue(QString::fromUtf8(error.what())));
            // One failed medium is counted and the pass goes on with the next.
            ++failures;
        }
        if (!self)
            throw OperationCancelled();
        // Runs after each attempt, including a failed one, but not for the rows skipped above.
        if (downloaded)
            co_await downloaded(row.blobID);
    }
    co_return failures;
}

// Looks at the stored path and the disk and ignores the row's state. No path, no file or a failing
// url call all give an empty result, and no download is started.
std::optional<QString> MomentsEngine::cachedMomentImageURL(const MomentAttachmentRecord& record) const
{
    const AttachmentVault& vault = m_session.m_vault;
    if (!record.localPath || !vault.fileExists(*record.localPath))
        return std::nullopt;
    try {
        return vault.url(*record.localPath);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace tessarin
