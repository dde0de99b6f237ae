// Media of a post being published: staged, sealed into a scratch file, uploaded as a moment
// blob, kept in the vault under the blob's path and described for the post.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/BlobRecords.h"
#include "TessarinKit/Moments/BackgroundWork.h"
#include "TessarinKit/Moments/MomentImageImport.h"
#include "TessarinKit/Moments/MomentMimeTypes.h"
#include "TessarinKit/Moments/PrivateFiles.h"
#include "TessarinKit/Session/ChatSession.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace tessarin {

namespace {

// Gets one image or other medium to the server and into the vault, and returns the descriptor the
// post will carry. An image is first staged as a draft; either kind is then sealed into a scratch
// file in the background, that file is uploaded, and the plain file is copied into the vault under
// the blob's ID. An UploadLeftovers local in each upload coroutine cleans up on return and on
// throw alike. The descriptor takes its ID, key and hash from the sealing result, but its size is
// that of the plain file.
MessagePayload::Attachment describe(const BlobCodec::Sealed& sealed, qint64 plainSize)
{
    MessagePayload::Attachment descriptor;
    descriptor.blobId = sealed.blobID.hex();
    descriptor.key = base64::encode(sealed.key.bytes());
    descriptor.noncePrefix = base64::encode(sealed.noncePrefix);
    descriptor.sha256 = base64::encode(sealed.sha256);
    descriptor.size = plainSize;
    descriptor.chunkSize = sealed.chunkSize;
    descriptor.chunks = sealed.chunks;
    return descriptor;
}

// Removes the scratch file and the draft folder however the upload ends.
struct UploadLeftovers {
    // Set before sealing starts, so a partly written file is removed as well; empty means there is
    // nothing to remove.
    QString scratch;
    // Set only for images. Other media are sealed straight from the caller's file, which is not
    // removed here.
    std::optional<MomentImageImport> draft;
    ~UploadLeftovers()
    {
        if (!scratch.isEmpty())
            QFile::remove(scratch);
        if (draft) {
            // A destructor is noexcept by default, so an exception escaping from here would end
            // the process.
            try {
                draft->discardDraft();
            } catch (const std::exception&) {
            }
        }
    }
};

} // namespace

// Hands back the importer along with the staged path, because the importer is what discards the
// draft later. When the import throws, the caller gets no importer, so the draft is discarded
// here.
std::pair<MomentImageImport, QString> MomentsEngine::stageMomentImage(const QString& file)
{
    MomentImageImport importer(m_session.m_vault.scratch());
    try {
        QString staged = importer.importImage(file);
        return {importer, staged};
    } catch (...) {
        try {
            importer.discardDraft();
        } catch (const std::exception&) {
        }
        // The inner handler has finished by now, so this rethrows the import error and not one
        // from the cleanup.
        throw;
    }
}

// The staged file is what gets measured, sealed and copied to the vault; the original path
// supplies only the name and, through it, the MIME type.
QCoro::Task<MomentsEngine::Attachment> MomentsEngine::uploadMomentImage(QString file)
{
    std::pair<MomentImageImport, QString> stagedImage = stageMomentImage(file);
    const QString staged = stagedImage.second;
    UploadLeftovers leftovers;
    leftovers.draft = stagedImage.first;
    leftovers.scratch = m_session.m_vault.scratchFile(QStringLiteral("moment"));
    const QString scratch = leftovers.scratch;
    const qint64 plainSize = QFileInfo(staged).size();
    // The paths are captured by value, so the background work holds no reference into this
    // coroutine.
    QFuture<BlobCodec::Sealed> sealing =
        runInBackground([staged, scratch] { return BlobCodec::seal(staged, scratch, PrivateFiles::chunkSize); });
    QPointer<MomentsEngine> self(this);
    const BlobCodec::Sealed sealed = co_await sealing;
    if (!self)
        throw OperationCancelled();
    co_await m_api.uploadBlob(sealed.blobID, scratch, APIClient::BlobKind::moment, sealed.sha256);
    // A session that ended meanwhile took this engine and its vault with it.
    if (!self)
        throw OperationCancelled();
    const QString name = QFileInfo(file).fileName();
    // The work gets its own copy of the vault and so does not reach into a session that may end
    // while it runs.
    const AttachmentVault vault = m_session.m_vault;
    QFuture<void> copying =
        runInBackground([vault, staged, blobID = sealed.blobID, name] { vault.importFile(staged, blobID, name); });
    // Only locals are used after this wait, which is why self is not tested again.
    co_await copying;
    Attachment descriptor = describe(sealed, plainSize);
    descriptor.mime = momentMimeType(name);
    descriptor.name = name;
    co_return descriptor;
}

// The caller supplies type, dimensions and duration, which go into the descriptor unchanged. No
// draft is made, so the given file must stay in place until the vault copy is done.
QCoro::Task<MomentsEngine::Attachment> MomentsEngine::uploadMomentMedia(QString file, QString name,
                                                                        std::optional<QString> mime,
                                                                        std::optional<qint64> width,
                                                                        std::optional<qint64> height,
                                                                        std::optional<qint64> durationMs,
                                                                        UploadProgress progress)
{
    UploadLeftovers leftovers;
    leftovers.scratch = m_session.m_vault.scratchFile(QStringLiteral("moment-media-seal"));
    const QString scratch = leftovers.scratch;
    QFuture<BlobCodec::Sealed> sealing =
        runInBackground([file, scratch] { return BlobCodec::seal(file, scratch, PrivateFiles::chunkSize); });
    QPointer<MomentsEngine> self(this);
    const BlobCodec::Sealed sealed = co_await sealing;
    if (!self)
        throw OperationCancelled();
    const qint64 plainSize = QFileInfo(file).size();
    // Exactly maxSize passes; one byte more throws before the upload, and the scratch file goes
    // with leftovers.
    if (plainSize > BlobCodec::maxSize)
        throw BlobCodec::CodecError::tooLarge(plainSize);
    co_await m_api.uploadBlob(sealed.blobID, scratch, APIClient::BlobKind::moment, sealed.sha256, std::move(progress));
    if (!self)
        throw OperationCancelled();
    const AttachmentVault vault = m_session.m_vault;
    QFuture<void> copying =
        runInBackground([vault, file, blobID = sealed.blobID, name] { vault.importFile(file, blobID, name); });
    co_await copying;
    Attachment descriptor = describe(sealed, plainSize);
    descriptor.mime = mime;
    descriptor.name = name;
    descriptor.w = width;
    descriptor.h = height;
    descriptor.durMs = durationMs;
    co_return descriptor;
}

} // namespace tessarin
