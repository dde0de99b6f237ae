// Publishing a post: media upload, sealing under the current epoch key, signing, the request
// and the local rows.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/Moments.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinKit/Moments/MomentRows.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoreApplication>
#include <QPointer>

#include <limits>

namespace tessarin {

namespace {
// Turns text, a link and either images or one video into a single sealed, signed post. Arguments
// are checked first, then media are uploaded one after another, because the payload has to hold
// their descriptors before it can be encoded and sealed. The post row and its media rows are
// written only after the publish request returns, so a throw before that leaves no post row
// behind.
constexpr qint64 dayMillis = 86'400'000;

// The callback is optional: an empty one is skipped here, so callers need not test it.
void report(const MomentsEngine::Progress& progress, const QString& text, double fraction)
{
    if (progress)
        progress(text, fraction);
}
} // namespace

QCoro::Task<PostID> MomentsEngine::publishMoment(std::optional<QString> text, QStringList images,
                                                 QList<UserID> audience, std::optional<QString> video,
                                                 std::optional<MomentLinkPayload> link, qint64 expiresInDays,
                                                 Progress progress)
{
    // Checked before anything is uploaded, sent or stored.
    co_await nextEventLoopTurn();
    // An empty image list passes with or without a video, while a single image next to a video
    // already throws.
    if (images.size() > MomentPostPayload::maxImages || (video && !images.isEmpty()))
        throw MomentPostPayload::MediaError();
    if (link)
        link = link->validated();
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    // Copied, so that the user ID and signing key used after the waits below do not depend on the
    // session still being there.
    const LocalIdentity identity = *m_session.m_identity;

    // A session that ends meanwhile takes this engine and its store with it.
    QPointer<MomentsEngine> self(this);
    const MomentEpochKeyRecord epoch = co_await currentMomentsEpoch();
    if (!self)
        throw OperationCancelled();
    // The header carries the epoch as a quint32: 4294967295 still passes, while 4294967296 would
    // be cast to 0 below and name the wrong epoch.
    if (epoch.epochID < 0 || epoch.epochID > std::numeric_limits<quint32>::max())
        throw MomentsError::malformed(QStringLiteral("epoch out of range"));
    // Chosen on this device, since the header, the seal, the request and the rows must all use the
    // same ID.
    const PostID postID = PostID::random();

    MomentPostPayload content;
    content.text = text;
    content.link = link;
    QList<Attachment> imageDescriptors;
    for (qsizetype k = 1; k <= images.size(); ++k) {
        // Images share the first 0.7 of the bar and each reports before its upload: four images
        // give 0, 0.175, 0.35 and 0.525.
        report(progress, QCoreApplication::translate("ProgressNote", "正在上传第 %1 张…").arg(k),
               0.7 * double(k - 1) / double(images.size()));
        imageDescriptors.append(co_await uploadMomentImage(images[k - 1]));
        if (!self)
            throw OperationCancelled();
    }
    if (!imageDescriptors.isEmpty())
        content.images = imageDescriptors;
    if (video) {
        report(progress, QCoreApplication::translate("ProgressNote", "正在处理并上传视频…"), 0.1);
        const auto [videoDescriptor, poster] = co_await uploadMomentVideo(*video, progress);
        if (!self)
            throw OperationCancelled();
        content.video = videoDescriptor;
        content.videoPoster = poster;
    }
    // Encoded once: the same bytes are sealed for the readers and kept in the author's own row.
    const QByteArray plaintext = content.encoded();

    // One clock reading serves the header, the expiry and both times in the row, so they agree.
    const qint64 createdAt = now();
    Moments::PostHeader header;
    header.postID = postID;
    header.authorUID = identity.userID;
    header.epochID = static_cast<quint32>(epoch.epochID);
    header.createdAt = createdAt;
    const QByteArray headerBytes = header.encode();
    const QByteArray sealed = Moments::sealPost(epoch.mek, postID, identity.userID, headerBytes, plaintext);
    // Signing comes after sealing because the signature covers the sealed bytes; the timeline can
    // then verify a post before opening it.
    const QByteArray signature = Moments::signPost(identity.ikSig, headerBytes, sealed);
    report(progress, QCoreApplication::translate("ProgressNote", "正在发布…"), 0.85);

    // Counted from the header's time: 7 days add 604,800,000 ms.
    const qint64 expiresAt = createdAt + expiresInDays * dayMillis;
    co_await m_api.publishMoment(postID, header.epochID, headerBytes, sealed, signature, audience, expiresAt);
    if (!self)
        throw OperationCancelled();

    MomentPostRecord record{postID, identity.userID, epoch.epochID, createdAt, text, plaintext, true, createdAt};
    m_store.saveMomentPost(record);
    // Each row's idx is used as a position in this list, so mediaRows() and blobAttachments() must
    // number the media alike.
    const QList<Attachment> blobs = content.blobAttachments();
    for (MomentAttachmentRecord row : MomentRows::mediaRows(content, postID)) {
        // The plain copies are in the vault already, so the author never downloads them.
        row.localPath = AttachmentVault::relativePath(row.blobID, blobs[row.idx].name);
        row.state = MomentAttachmentRecord::present;
        m_store.saveMomentAttachment(row);
    }
    report(progress, QCoreApplication::translate("ProgressNote", "已发布"), 1.0);
    co_return postID;
}

} // namespace tessarin
