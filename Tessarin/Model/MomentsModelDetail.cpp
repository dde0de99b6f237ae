// One post from the store alone, as the detail page and the media viewer ask for it, and the
// request to show a post's media.

#include "Tessarin/Model/MomentsModel.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/OffMainThread.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

namespace {

struct DetailRead {
    std::vector<MomentCommentRecord> comments;
    std::vector<MomentLikeRecord> likes;
    std::vector<MomentAttachmentRecord> attachments;
};

} // namespace

QCoro::Task<std::optional<MomentItem>> MomentsModel::loadMomentDetail(QString postID)
{
    const std::optional<UserID> me = signedInUser();
    if (!me)
        co_return std::nullopt;
    PostID post;
    try {
        post = PostID::fromHex(postID);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    ChatStore* store = &m_app.store();
    QPointer<MomentsModel> self(this);
    const QCoro::Task<std::optional<MomentPostRecord>> readingFirst =
        offMainThread([store, post] { return store->fetchMomentPost(post); });
    const std::optional<MomentPostRecord> first = co_await readingFirst;
    if (!self)
        throw OperationCancelled();
    if (!first)
        co_return std::nullopt;
    const QCoro::Task<DetailRead> reading = offMainThread([store, post] {
        DetailRead result;
        result.comments = store->fetchMomentComments(post);
        result.likes = store->fetchMomentLikes(post);
        result.attachments = store->fetchMomentAttachments(post);
        return result;
    });
    DetailRead read = co_await reading;
    if (!self)
        throw OperationCancelled();
    std::erase_if(read.comments, [](const MomentCommentRecord& comment) { return !comment.sigVerified; });
    std::vector<std::pair<BlobID, QString>> storedPaths;
    for (const MomentAttachmentRecord& attachment : read.attachments) {
        if (attachment.localPath)
            storedPaths.emplace_back(attachment.blobID, vaultFilePath(*attachment.localPath));
    }
    const QCoro::Task<QHash<BlobID, QUrl>> checking = localMomentFiles(std::move(storedPaths));
    const QHash<BlobID, QUrl> localFiles = co_await checking;
    if (!self)
        throw OperationCancelled();
    if (!isSignedIn(*me))
        co_return std::nullopt;
    const QCoro::Task<std::optional<MomentPostRecord>> readingAgain =
        offMainThread([store, post] { return store->fetchMomentPost(post); });
    const std::optional<MomentPostRecord> current = co_await readingAgain;
    if (!self)
        throw OperationCancelled();
    if (!current || !isSignedIn(*me))
        co_return std::nullopt;

    const MomentResolvedMedia media = resolveMomentMedia(*current, read.attachments, localFiles);
    const PostContent content{*current, std::move(read.attachments), std::move(read.comments), std::move(read.likes)};
    co_return buildItem(content, media, *me);
}

QCoro::Task<std::optional<MomentMediaPresentation>> MomentsModel::openMomentMedia(QString postID, QUrl selected)
{
    QPointer<MomentsModel> self(this);
    std::optional<MomentItem> item;
    bool failed = false;
    try {
        const QCoro::Task<std::optional<MomentItem>> loading = loadMomentDetail(postID);
        item = co_await loading;
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return std::nullopt;
    if (failed) {
        showWarning(AppModelText::tr("无法打开媒体，请重试"));
        co_return std::nullopt;
    }
    if (!item)
        co_return std::nullopt;
    MomentMediaPresentation presentation;
    presentation.postID = postID;
    for (const QUrl& image : item->imagePaths)
        presentation.media.append({image.toString(QUrl::FullyEncoded), image, MomentPreviewMedia::Kind::image});
    if (item->video && item->video->localURL) {
        const QUrl file = *item->video->localURL;
        presentation.media.append({file.toString(QUrl::FullyEncoded), file, MomentPreviewMedia::Kind::video});
    }
    const bool offered = std::any_of(presentation.media.cbegin(), presentation.media.cend(),
                                     [&](const MomentPreviewMedia& medium) { return medium.url == selected; });
    if (!offered)
        co_return std::nullopt;
    presentation.selectedID = selected.toString(QUrl::FullyEncoded);
    co_return presentation;
}

} // namespace tessarin
