// Saving a moments post, or one of its images or videos, as a favorite in the favorites archive.

#include "Tessarin/Model/AppModel.h"

#include "Tessarin/Model/FavoriteActionError.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/Text/IsolatedText.h"
#include "TessarinCore/Text/VisibleName.h"
#include "TessarinKit/Moments/MomentFavoriteArchive.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QRegularExpression>

namespace tessarin {

namespace {

using MediaKind = MomentFavoriteSnapshot::Media::Kind;

FavoriteActionError missingMedia()
{
    return FavoriteActionError(FavoriteActionError::Kind::missingMomentMedia);
}

// The first http(s) link in a text.
std::optional<MomentFavoriteSnapshot::Link> detectedLink(const QString& text)
{
    static const QRegularExpression link(QStringLiteral("https?://[^\\s<>\"]+"),
                                         QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator matches = link.globalMatch(text);
    while (matches.hasNext()) {
        QString candidate = matches.next().captured();
        // Sentence punctuation caught by the pattern is cut off from the end one character at a
        // time: a match ending in ")." loses the dot, then the bracket.
        while (!candidate.isEmpty() && QStringLiteral(".,;:!?)]}'").contains(candidate.back()))
            candidate.chop(1);
        const QUrl url(candidate, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            return MomentFavoriteSnapshot::Link(url, std::nullopt, std::nullopt);
    }
    return std::nullopt;
}

// Image or video by the type the file's extension names; none for anything else.
std::optional<MediaKind> mediaKindOf(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    // Only the file name is looked at, not the content, so the file is not opened here.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(url.fileName(), QMimeDatabase::MatchExtension);
    if (type.name().startsWith(QLatin1String("video/")))
        return MediaKind::video;
    if (type.name().startsWith(QLatin1String("image/")))
        return MediaKind::image;
    return std::nullopt;
}

// Puts text, link title, link summary and address on lines of their own, in that order, and leaves
// out what is missing or empty. Text plus a link without title and summary therefore gives two
// lines.
QString joinedBody(const MomentFavoriteSnapshot& snapshot)
{
    QStringList parts;
    if (!snapshot.text().isEmpty())
        parts.append(snapshot.text());
    if (const std::optional<MomentFavoriteSnapshot::Link>& link = snapshot.link()) {
        if (link->title && !link->title->isEmpty())
            parts.append(*link->title);
        if (link->summary && !link->summary->isEmpty())
            parts.append(*link->summary);
        const QString url = link->url.toString();
        if (!url.isEmpty())
            parts.append(url);
    }
    return parts.join(QLatin1Char('\n'));
}

// Turns the exception for a malformed id into an empty result, which favoriteSubject passes on.
std::optional<PostID> parsedPostID(const QString& text)
{
    try {
        return PostID::fromHex(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// What a moment favorite is about: the signed-in user and the post. Without either there is
// nothing to say.
struct FavoriteSubject {
    UserID owner;
    PostID post;
};

// An empty result makes both favorite methods return false at once, without showing a warning.
std::optional<FavoriteSubject> favoriteSubject(const AppModel& model, const QString& postID)
{
    const std::optional<PostID> post = parsedPostID(postID);
    if (!model.identity() || !post)
        return std::nullopt;
    return FavoriteSubject{model.identity()->userID, *post};
}

// The favorite row of a moment saved in the archive; its body is the caller's.
FavoriteRecord momentFavoriteRecord(const SyncItemID& favID, const QString& title, const MomentPostRecord& post,
                                    const MomentFavoriteArchive::Saved& saved, qint64 now)
{
    FavoriteRecord record;
    record.favID = favID;
    record.kind = FavoriteKind::moment;
    record.title = title;
    record.sourceSenderID = post.authorUserID;
    record.sourceSentAt = post.createdAt;
    // The manifest path stands for the whole saved copy: favoriteMoment hands the same path to the
    // archive when it removes a copy after a failure.
    record.localPath = saved.manifestPath;
    record.sizeBytes = saved.mediaBytes;
    record.createdAt = now;
    record.updatedAt = now;
    return record;
}

// The author of a moment: this account first, then contacts, then the short id.
QString momentAuthorName(const AppModel& model, const UserID& author, const UserID& owner)
{
    // The identity was present when the owner was taken from it, but the callers have suspended
    // since then, so it is tested again and a fixed word stands in for the name.
    if (author == owner)
        return model.identity() ? visibleName(model.identity()->username) : QString::fromUtf8("我");
    return model.displayName(author);
}

} // namespace

// Runs in stages: read the post and bring its media to local files, save copies into the archive,
// then archive the favorite row. A failure while gathering or saving ends in a warning; a failure
// in the last stage also triggers removal of the saved copy.
QCoro::Task<bool> AppModel::favoriteMoment(QString postID)
{
    QPointer<AppModel> self(this);
    const std::optional<FavoriteSubject> subject = favoriteSubject(*this, postID);
    if (!subject)
        co_return false;
    const UserID owner = subject->owner;
    const PostID id = subject->post;
    // Both pointers are taken while the model is certain to exist, because the reads and the media
    // fetches below go through them after suspensions.
    ChatStore* store = m_store.get();
    SessionEngine* session = m_session.get();
    const MomentFavoriteArchive archive(m_favoritesArchiveRoot);

    // The exception is carried out of its handler because C++ does not allow co_await inside a
    // catch block, and the cleanup further down has to await.
    std::exception_ptr failure;
    std::optional<MomentFavoriteArchive::Saved> saved;
    FavoriteRecord record;
    try {
        auto fetchPost = [store, id] { return store->fetchMomentPost(id); };
        auto fetchingPost = offMainThread(std::move(fetchPost));
        const std::optional<MomentPostRecord> stored = co_await fetchingPost;
        // A post whose signature was not verified is treated like one that does not exist.
        if (!stored || !stored->sigVerified)
            throw FavoriteActionError(FavoriteActionError::Kind::missingMoment);
        std::optional<MomentPostPayload> payload;
        QList<MessagePayload::Attachment> media;
        // Without a payload the media list stays empty, and the text is later taken from the
        // stored row.
        if (stored->payload) {
            payload = MomentPostPayload::decode(*stored->payload);
            media = payload->mediaAttachments();
        }
        auto fetchRows = [store, id] { return store->fetchMomentAttachments(id); };
        auto fetchingRows = offMainThread(std::move(fetchRows));
        const std::vector<MomentAttachmentRecord> rows = co_await fetchingRows;
        // The rows say the post has media, but only the payload describes them. Failing here
        // avoids a favorite that lacks its pictures without saying so.
        if (!rows.empty() && !payload)
            throw missingMedia();

        QList<MomentFavoriteArchive::SourceMedia> sources;
        // The media are located one after another, so the sources keep the payload's order. A
        // single medium that cannot be found fails the whole favorite.
        for (const MessagePayload::Attachment& medium : media) {
            // Fetched into the vault, then found there.
            const auto localFile = [store, session](BlobID blob) -> QCoro::Task<QString> {
                QCoro::Task<void> fetching = session->momentImage(blob);
                co_await std::move(fetching);
                auto fetchRow = [store, blob] { return store->fetchMomentAttachment(blob); };
                auto fetchingRow = offMainThread(std::move(fetchRow));
                const std::optional<MomentAttachmentRecord> row = co_await fetchingRow;
                if (!row)
                    throw missingMedia();
                const std::optional<QString> file = session->cachedMomentImageURL(*row);
                if (!file)
                    throw missingMedia();
                co_return *file;
            };
            MomentFavoriteArchive::SourceMedia source;
            // A lambda coroutine reads its captures from the closure object, so localFile must
            // live until the task is done. Awaiting it within the same loop pass ensures that.
            QCoro::Task<QString> locating = localFile(BlobID::fromHex(medium.blobId));
            source.url = co_await std::move(locating);
            // The payload can be dereferenced without a test because the media come from it; with
            // no payload the loop body does not run. A medium is a video if it is the blob named
            // as the payload's video or if its type says so.
            const bool video = (payload->video && payload->video->blobId == medium.blobId)
                || (medium.mime && medium.mime->startsWith(QLatin1String("video/")));
            source.kind = video ? MediaKind::video : MediaKind::image;
            if (video && payload->videoPoster) {
                QCoro::Task<QString> locatingPoster = localFile(BlobID::fromHex(payload->videoPoster->blobId));
                source.posterURL = co_await std::move(locatingPoster);
            }
            source.name = medium.name;
            source.width = medium.w;
            source.height = medium.h;
            sources.append(source);
        }
        // The model is needed again from here on, for the author's name, after any number of
        // suspensions above.
        if (!self)
            co_return false;

        const QString author = momentAuthorName(*this, stored->authorUserID, owner);
        // A text in the payload wins even when it is empty. The stored text is used only when the
        // payload or its text is missing.
        const QString text = payload && payload->text ? *payload->text : stored->text.value_or(QString());
        std::optional<MomentFavoriteSnapshot::Link> link;
        if (payload && payload->link) {
            const QUrl url(payload->link->url, QUrl::StrictMode);
            if (url.isValid() && !url.scheme().isEmpty())
                link = MomentFavoriteSnapshot::Link(url, payload->link->title, payload->link->summary);
        }
        // Comes after the payload's link so that one, with its title and summary, takes
        // precedence. A link found in the text has neither.
        if (!link)
            link = detectedLink(text);

        // One id names both the saved copy and the favorite row, so it is drawn before either is
        // made.
        const SyncItemID favID = SyncItemID::random();
        const qint64 createdAt = stored->createdAt;
        // Everything is captured by value, the archive included, so the work on the other thread
        // does not depend on this coroutine's variables.
        auto save = [archive, favID, owner, author, createdAt, text, link, sources] {
            return archive.save(favID, owner, author, createdAt, text, link, sources);
        };
        auto saving = offMainThread(std::move(save));
        saved = co_await saving;
        if (!self)
            co_return false;

        record = momentFavoriteRecord(favID, isolated(author) + QString::fromUtf8("的朋友圈"), *stored, *saved, m_clock->nowMillis());
        // The body is built from the snapshot the archive returned rather than from the local text
        // and link, so the row follows what was saved.
        record.body = joinedBody(saved->snapshot);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        showWarning(AppModelText::tr("收藏失败：") + userMessage(failure));
        co_return false;
    }

    // A try of its own, since from here on a failure leaves a copy to remove. It works on local
    // values and the store, without the model.
    try {
        QCoro::Task<void> archiving = archive.archive(*saved, record, *store);
        co_await std::move(archiving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The archive step removes its folder itself; a second removal finds nothing or retries it.
        bool cleaned = true;
        try {
            auto remove = [archive, path = saved->manifestPath] { archive.remove(path); };
            auto removing = offMainThread(std::move(remove));
            co_await removing;
        } catch (const std::exception&) {
            // A failed removal does not replace the first error but changes the warning: the user
            // is then told that the copy was left behind instead of why saving failed.
            cleaned = false;
        }
        if (self) {
            if (cleaned)
                showWarning(AppModelText::tr("收藏失败：") + userMessage(failure));
            else
                showWarning(AppModelText::tr("收藏失败，副本清理未完成"));
        }
        co_return false;
    }
    // The favorite is stored by now, so the result is true even if the model is gone and nothing
    // can be shown.
    if (self)
        showSuccess(AppModelText::tr("已收藏"));
    co_return true;
}

// Saves a single file that is already on disk, so nothing is fetched through the session. The post
// is read only for its author and time, and its text and link are not carried over.
QCoro::Task<bool> AppModel::favoriteMomentMedia(QString postID, QUrl url)
{
    QPointer<AppModel> self(this);
    const std::optional<FavoriteSubject> subject = favoriteSubject(*this, postID);
    if (!subject)
        co_return false;
    const UserID owner = subject->owner;
    const PostID id = subject->post;
    ChatStore* store = m_store.get();
    const MomentFavoriteArchive archive(m_favoritesArchiveRoot);
    std::exception_ptr failure;
    try {
        // Settled before the store is read: a URL that is not local, or whose extension names
        // neither image nor video, fails here.
        const std::optional<MediaKind> kind = mediaKindOf(url);
        if (!kind)
            throw missingMedia();
        auto fetchPost = [store, id] { return store->fetchMomentPost(id); };
        auto fetchingPost = offMainThread(std::move(fetchPost));
        const std::optional<MomentPostRecord> stored = co_await fetchingPost;
        // Uses the same error as an unsuitable file, so a missing or unverified post is reported
        // to the user in the same way.
        if (!stored || !stored->sigVerified)
            throw missingMedia();
        if (!self)
            co_return false;
        const QString author = momentAuthorName(*this, stored->authorUserID, owner);
        MomentFavoriteArchive::SourceMedia source;
        // Yields a usable path because mediaKindOf has already refused URLs that are not local
        // files.
        source.url = url.toLocalFile();
        source.kind = *kind;
        source.name = url.fileName();
        const SyncItemID favID = SyncItemID::random();
        const qint64 createdAt = stored->createdAt;
        auto save = [archive, favID, owner, author, createdAt, source] {
            const QList<MomentFavoriteArchive::SourceMedia> sources{source};
            return archive.save(favID, owner, author, createdAt, QString(), std::nullopt, sources);
        };
        auto saving = offMainThread(std::move(save));
        const MomentFavoriteArchive::Saved saved = co_await saving;
        // Checked again after the save because the record below takes its time from the model's
        // clock.
        if (!self)
            co_return false;
        // No body is set, as there is neither text nor link; the title alone describes the
        // favorite.
        const FavoriteRecord record =
            momentFavoriteRecord(favID, isolated(author) + QString::fromUtf8("的朋友圈媒体"), *stored, saved, m_clock->nowMillis());
        QCoro::Task<void> archiving = archive.archive(saved, record, *store);
        co_await std::move(archiving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        showWarning(AppModelText::tr("收藏失败：") + userMessage(failure));
        co_return false;
    }
    showSuccess(AppModelText::tr("已收藏"));
    co_return true;
}

} // namespace tessarin
