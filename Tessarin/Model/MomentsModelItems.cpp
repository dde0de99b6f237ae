// The feed's items: rebuilt from the stored posts, media, comments and likes and from the files
// in the attachment vault; missing images downloaded with a rebuild after each.

#include "Tessarin/Model/MomentsModel.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsSession.h"
#include "Tessarin/Model/OffMainThread.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Text/VisibleName.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace tessarin {

namespace {

// Carries the result of one feed read from the worker to the model. The three lists beside posts
// are flat and refer to their post by id; reloadMomentItems sorts them into place.
struct FeedRead {
    std::vector<MomentPostRecord> posts;
    std::vector<MomentAttachmentRecord> attachments;
    std::vector<MomentCommentRecord> comments;
    std::vector<MomentLikeRecord> likes;
};

// Every read that fails counts as empty.
template <typename Read>
auto orEmpty(Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const std::exception&) {
        return {};
    }
}

// Ids inside a payload come from the post's author and may be malformed; an empty result makes the
// caller leave out that medium alone.
std::optional<BlobID> parseBlob(const QString& hex)
{
    try {
        return BlobID::fromHex(hex);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Times are stored as milliseconds since the epoch and kept in UTC, so 0 gives midnight on 1
// January 1970 whatever the local zone.
QDateTime dateOf(qint64 millis)
{
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
}

} // namespace

// Returns those of the given paths that exist and lie inside root. The disk is read off the main
// thread, and the arguments are moved into the closure so that it owns all it uses there. The
// result holds the paths as they were passed in, not their resolved forms, so the caller can look
// them up directly.
QCoro::Task<QSet<QString>> MomentsModel::existingMomentFilePaths(QStringList paths, QString root)
{
    auto check = [paths = std::move(paths), root = std::move(root)] {
        QSet<QString> existing;
        // Qt returns an empty string when the root does not exist. Without the early return the
        // prefix below would be a lone slash, which every absolute path starts with.
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        if (canonicalRoot.isEmpty())
            return existing;
        // A stored path that leads out of the vault (through "..", or a link) is not ours. Most
        // files share a few folders, so each folder is resolved once.
        QHash<QString, QString> canonicalFolders;
        // The slash ends the folder name: with the root /v/media, /v/media/a.jpg passes, but
        // /v/media2/a.jpg does not.
        auto insideRoot = [&](const QString& canonical) { return canonical.startsWith(canonicalRoot + QLatin1Char('/')); };
        for (const QString& path : paths) {
            const QFileInfo info(path);
            // exists() follows links, so a link whose target is gone counts as missing.
            if (!info.exists())
                continue;
            QString canonical;
            // A link has to be resolved itself, since its folder says nothing about where it
            // points. For other files the resolved folder plus the file name is enough.
            if (info.isSymLink()) {
                canonical = info.canonicalFilePath();
            } else {
                // With the root /v/media, the path /v/media/../x.jpg has the folder /v/media/..,
                // which resolves to /v. The result /v/x.jpg fails the root test and the path is
                // left out.
                const QString folder = info.path();
                auto known = canonicalFolders.constFind(folder);
                if (known == canonicalFolders.cend())
                    known = canonicalFolders.insert(folder, QFileInfo(folder).canonicalFilePath());
                canonical = *known + QLatin1Char('/') + info.fileName();
            }
            if (insideRoot(canonical))
                existing.insert(path);
        }
        return existing;
    };
    const QCoro::Task<QSet<QString>> checking = offMainThread(std::move(check));
    co_return co_await checking;
}

// Maps each blob to the URL of its file, with no entry for a blob whose file is missing or outside
// the vault. After the await it uses only its own locals and arguments, so it can finish even if
// the model is gone.
QCoro::Task<QHash<BlobID, QUrl>> MomentsModel::localMomentFiles(std::vector<std::pair<BlobID, QString>> storedPaths)
{
    QStringList paths;
    paths.reserve(qsizetype(storedPaths.size()));
    for (const auto& stored : storedPaths)
        paths.append(stored.second);
    // The copy in the coroutine frame keeps the callable alive until its task is done, independent
    // of the member.
    FileCheck check = m_fileCheck;
    const QCoro::Task<QSet<QString>> checking = check(std::move(paths), m_app.vault().root());
    const QSet<QString> existing = co_await checking;
    QHash<BlobID, QUrl> files;
    for (const auto& [blob, path] : storedPaths) {
        if (existing.contains(path))
            files.insert(blob, QUrl::fromLocalFile(path));
    }
    co_return files;
}

// Returns the decoded payload from a cache keyed by post, or null when the post has none or it
// does not decode. The cache owns the object: don't keep the pointer across an await, as
// reloadMomentItems replaces the cache.
const MomentPostPayload* MomentsModel::decodedPayload(const MomentPostRecord& post) const
{
    if (!post.payload)
        return nullptr;
    auto cached = m_decodedPayloads.find(post.postID);
    // The bytes are compared as well as the id, so a post stored with a changed payload is decoded
    // afresh.
    if (cached == m_decodedPayloads.end() || cached->bytes != *post.payload) {
        std::shared_ptr<const MomentPostPayload> payload;
        try {
            payload = std::make_shared<const MomentPostPayload>(MomentPostPayload::decode(*post.payload));
        } catch (const std::exception&) {
        }
        // A failed decode is stored too, as a null pointer, so the same unreadable bytes are not
        // tried again on each rebuild.
        cached = m_decodedPayloads.insert(post.postID, DecodedPayload{*post.payload, std::move(payload)});
    }
    return cached->payload.get();
}

// Rebuilds the items in two steps off the main thread, the store read and the file check, each
// followed by work on the model. With keepLoaded the page covers at least the posts already loaded
// and limit is ignored; without it limit is the page size. Nothing visible changes before the last
// step.
QCoro::Task<void> MomentsModel::reloadMomentItems(qint64 limit, bool keepLoaded)
{
    const std::optional<UserID> me = signedInUser();
    if (!me)
        co_return;
    // Numbers this reload; a later one raises the counter and thereby makes this result stale.
    const quint64 generation = ++m_momentReloadGeneration;
    // With no posts loaded, keepLoaded still reads localPageGrowth posts, so a first load is not
    // empty. Once more than that are loaded, their count is used and the feed does not shrink on a
    // reload.
    const int pageSize = int(keepLoaded ? std::max<qint64>(qint64(m_momentPosts.size()), localPageGrowth) : limit);

    // The closure gets the store pointer and a number rather than this, because it runs on another
    // thread.
    ChatStore* store = &m_app.store();
    auto readFeed = [store, pageSize] {
        FeedRead read;
        read.posts = orEmpty([&] { return store->fetchMomentPosts(pageSize, std::nullopt, std::nullopt); });
        // Without posts there is nothing to attach the other records to, so their three queries
        // are skipped.
        if (read.posts.empty())
            return read;
        read.attachments = orEmpty([&] { return store->fetchMomentFeedAttachments(pageSize); });
        read.comments = orEmpty([&] { return store->fetchMomentFeedComments(pageSize); });
        read.likes = orEmpty([&] { return store->fetchMomentFeedLikes(pageSize); });
        return read;
    };
    QPointer<MomentsModel> self(this);
    const QCoro::Task<FeedRead> reading = offMainThread(std::move(readFeed));
    FeedRead read = co_await reading;
    if (!self)
        co_return;

    // Groups the flat lists by post with one lookup per record. Records whose post is not on the
    // page find no entry and are dropped.
    QHash<PostID, PostContent> contents;
    contents.reserve(qsizetype(read.posts.size()));
    for (const MomentPostRecord& post : read.posts)
        contents.insert(post.postID, PostContent{post, {}, {}, {}});
    std::vector<std::pair<BlobID, QString>> storedPaths;
    for (MomentAttachmentRecord& attachment : read.attachments) {
        const auto content = contents.find(attachment.postID);
        if (content == contents.end())
            continue;
        // Only a record with a path has a file to check, but each matched record is kept, since
        // its state tells whether the medium failed or has yet to load.
        if (attachment.localPath)
            storedPaths.emplace_back(attachment.blobID, vaultFilePath(*attachment.localPath));
        content->attachments.push_back(std::move(attachment));
    }
    for (MomentCommentRecord& comment : read.comments) {
        const auto content = contents.find(comment.postID);
        // Comments without a verified signature are left out here and never reach an item.
        if (content != contents.end() && comment.sigVerified)
            content->comments.push_back(std::move(comment));
    }
    for (MomentLikeRecord& like : read.likes) {
        if (const auto content = contents.find(like.postID); content != contents.end())
            content->likes.push_back(std::move(like));
    }

    // The files of all posts are checked in one go, so the rebuild suspends once for them and not
    // once per post.
    const QCoro::Task<QHash<BlobID, QUrl>> checking = localMomentFiles(std::move(storedPaths));
    const QHash<BlobID, QUrl> files = co_await checking;
    if (!self)
        co_return;

    ItemList items;
    items.reserve(qsizetype(read.posts.size()));
    for (const MomentPostRecord& post : read.posts) {
        const PostContent& content = contents[post.postID];
        // Only the post's own attachments count as its files.
        QHash<BlobID, QUrl> localFiles;
        for (const MomentAttachmentRecord& attachment : content.attachments) {
            if (const auto file = files.constFind(attachment.blobID); file != files.cend())
                localFiles.insert(attachment.blobID, *file);
        }
        // Passes the user id taken at the start, the same one that is checked again before the
        // items are published.
        items.append(buildItem(content, resolveMomentMedia(post, content.attachments, localFiles), *me));
    }
    // The last check before publishing: a newer reload or a change of account discards this
    // result. No await follows, so the cache and the items change together.
    if (generation != m_momentReloadGeneration || !isSignedIn(*me))
        co_return;
    // Decoded payloads are kept for the loaded posts only.
    QHash<PostID, DecodedPayload> kept;
    kept.reserve(qsizetype(read.posts.size()));
    for (const MomentPostRecord& post : read.posts) {
        if (const auto decoded = m_decodedPayloads.constFind(post.postID); decoded != m_decodedPayloads.cend())
            kept.insert(post.postID, *decoded);
    }
    // Drops the payloads of posts that have left the page, so the cache does not grow beyond the
    // feed.
    m_decodedPayloads = std::move(kept);
    setMomentItems(std::move(read.posts), std::move(items));
}

// Builds the display form of one post from its records and the media already resolved. It does no
// reading from the store or the disk, so it can run for each post on the main thread.
MomentItem MomentsModel::buildItem(const PostContent& content, const MomentResolvedMedia& media,
                                   const UserID& me) const
{
    const MomentPostRecord& post = content.post;
    MomentItem item;
    item.id = post.postID.hex();
    item.authorName = momentDisplayName(post.authorUserID);
    item.authorIsMe = post.authorUserID == me;
    item.createdAt = dateOf(post.createdAt);
    item.text = post.text.value_or(QString());
    item.imagePaths = media.imagePaths;
    item.pendingImages = media.pendingImages;
    for (const MomentLikeRecord& like : content.likes) {
        item.likes.append(momentDisplayName(like.likerUserID));
        item.likerUserIDs.append(like.likerUserID);
        // Stays true once one of the likes is the user's own.
        item.likedByMe = item.likedByMe || like.likerUserID == me;
    }
    // Collected before the entries are built, so a reply finds its target even when the target
    // comes later in the list.
    QHash<CommentID, const MomentCommentRecord*> verified;
    for (const MomentCommentRecord& comment : content.comments) {
        if (comment.sigVerified)
            verified.insert(comment.commentID, &comment);
    }
    for (const MomentCommentRecord& comment : content.comments) {
        if (!comment.sigVerified)
            continue;
        MomentCommentItem entry;
        entry.id = comment.commentID.hex();
        entry.authorName = momentDisplayName(comment.commenterUserID);
        entry.authorIsMe = comment.commenterUserID == me;
        if (comment.replyToCommentID) {
            const auto target = verified.constFind(*comment.replyToCommentID);
            // A target that was deleted, not loaded or not verified is missing from the hash, and
            // the reply then shows the placeholder in place of a name.
            entry.replyToName = target != verified.cend() ? momentDisplayName((*target)->commenterUserID)
                                                          : deletedReplyTargetName();
        }
        entry.text = comment.text.value_or(QString());
        entry.createdAt = dateOf(comment.createdAt);
        entry.attested = comment.attested;
        entry.authorUserID = comment.commenterUserID;
        item.comments.append(std::move(entry));
    }
    // A post without a verified signature is still listed with its text; this flag lets the view
    // mark it, and resolveMomentMedia gives it no media.
    item.signatureVerified = post.sigVerified;
    item.authorUserID = post.authorUserID;
    item.failedImageIDs = media.failedImageIDs;
    item.video = media.video;
    item.link = media.link;
    return item;
}

// Works out what can be shown of a post's images, video and link. These are taken from the signed
// payload, and only when the post's signature is verified; otherwise the result stays empty. The
// attachment records add nothing but the state of a medium.
MomentResolvedMedia MomentsModel::resolveMomentMedia(const MomentPostRecord& post,
                                                     const std::vector<MomentAttachmentRecord>& attachments,
                                                     const QHash<BlobID, QUrl>& localFiles) const
{
    MomentResolvedMedia media;
    if (!post.sigVerified)
        return media;
    const MomentPostPayload* decoded = decodedPayload(post);
    if (!decoded)
        return media;
    const MomentPostPayload& payload = *decoded;
    QHash<BlobID, const MomentAttachmentRecord*> byBlob;
    byBlob.reserve(qsizetype(attachments.size()));
    for (const MomentAttachmentRecord& attachment : attachments)
        byBlob.insert(attachment.blobID, &attachment);
    media.link = payload.link;
    // Each image ends up in one of three places. With three images, one on disk, one failed and
    // one not yet loaded, there is one path, one failed id and a pending count of 1. An image
    // whose id does not parse is in none of them.
    for (const MessagePayload::Attachment& image : payload.images ? *payload.images : QList<MessagePayload::Attachment>()) {
        const std::optional<BlobID> blob = parseBlob(image.blobId);
        if (!blob)
            continue;
        if (const auto file = localFiles.constFind(*blob); file != localFiles.cend()) {
            media.imagePaths.append(*file);
            continue;
        }
        const qint64 state = momentMediaState(*blob, localFiles, byBlob);
        // Both states go into the failed list, so an image that is gone from the server is not
        // counted as still on its way.
        if (state == MomentAttachmentRecord::failed || state == MomentAttachmentRecord::goneFromServer)
            media.failedImageIDs.append(blob->hex());
        else
            ++media.pendingImages;
    }
    // Images and link are already set, so a missing video or one with an unreadable id costs the
    // post nothing else.
    if (!payload.video)
        return media;
    const std::optional<BlobID> videoBlob = parseBlob(payload.video->blobId);
    if (!videoBlob)
        return media;
    const std::optional<BlobID> posterBlob = payload.videoPoster ? parseBlob(payload.videoPoster->blobId) : std::nullopt;
    MomentVideoItem video;
    video.blobID = videoBlob->hex();
    // The URL stays empty until the file is there; width, height and duration come from the
    // payload, so the view can lay out the video before it is downloaded.
    if (const auto file = localFiles.constFind(*videoBlob); file != localFiles.cend())
        video.localURL = *file;
    if (posterBlob) {
        if (const auto file = localFiles.constFind(*posterBlob); file != localFiles.cend())
            video.posterURL = *file;
    }
    video.width = payload.video->w;
    video.height = payload.video->h;
    video.durationMs = payload.video->durMs;
    video.state = momentMediaState(*videoBlob, localFiles, byBlob);
    // Without a usable poster id there is nothing to wait for, so the state says gone and not
    // pending.
    video.posterState = posterBlob ? momentMediaState(*posterBlob, localFiles, byBlob)
                                   : qint64(MomentAttachmentRecord::goneFromServer);
    media.video = std::move(video);
    return media;
}

// State of one medium, with the disk ahead of the record: a file that was found counts as present
// whatever the record says, and a blob without a record counts as not loaded.
qint64 MomentsModel::momentMediaState(const BlobID& blobID, const QHash<BlobID, QUrl>& localFiles,
                                      const QHash<BlobID, const MomentAttachmentRecord*>& attachments)
{
    if (localFiles.contains(blobID))
        return MomentAttachmentRecord::present;
    const auto attachment = attachments.constFind(blobID);
    if (attachment == attachments.cend())
        return MomentAttachmentRecord::notLoaded;
    // Recorded as downloaded while its file is gone: failed, so it can be fetched again.
    return (*attachment)->state == MomentAttachmentRecord::present ? qint64(MomentAttachmentRecord::failed)
                                                                    : (*attachment)->state;
}

QString MomentsModel::deletedReplyTargetName()
{
    return AppModelText::tr("原评论已删除或未加载");
}

// The user's own name comes first, then the contact's display name. Someone who is neither is
// shown by the short hex form of the id, so the name of an author or commenter who is no contact
// still has a fallback.
QString MomentsModel::momentDisplayName(const UserID& userID) const
{
    const std::optional<LocalIdentity>& identity = m_app.identity();
    if (identity && identity->userID == userID)
        return visibleName(identity->username);
    const auto contact = m_app.contacts().constFind(userID);
    if (contact != m_app.contacts().cend())
        return contact->displayName();
    return userID.shortHex();
}

// Downloads the missing images and rebuilds the items after each, so that they appear one by one.
// Failures end here in a banner or a reload and are not passed on for the exceptions handled
// below.
QCoro::Task<void> MomentsModel::syncMomentImages()
{
    QPointer<MomentsModel> self(this);
    // The callback may still be called when the model is gone, so it holds a QPointer and then
    // does nothing.
    auto onEach = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->reloadMomentItems(0, true);
    };
    std::exception_ptr failure;
    int failed = 0;
    try {
        const QCoro::Task<int> downloading = m_app.session().moments().downloadMomentImages(std::move(onEach));
        failed = co_await downloading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        // Single images can fail while the run as a whole succeeds; the count of them only decides
        // whether the hint to tap and retry is shown.
        if (failed > 0)
            showWarning(AppModelText::tr("部分媒体加载失败，点按可重试"));
        co_return;
    }
    // Noted in a flag because co_await is not allowed inside a catch block; the reload follows
    // after it.
    bool cancelled = false;
    try {
        std::rethrow_exception(failure);
    } catch (const OperationCancelled&) {
        cancelled = true;
    } catch (const std::exception& error) {
        qCCritical(log::moments).noquote() << QString::fromUtf8("朋友圈图片同步失败：")
                                                  + privateValue(QString::fromUtf8(error.what()));
        showWarning(AppModelText::tr("图片加载失败，请稍后重试"));
    }
    // A cancelled run may have stored some images already, so the items are read once more,
    // without a banner.
    if (cancelled)
        co_await reloadMomentItems(0, true);
}

} // namespace tessarin
