#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinKit/Moments/MomentKeyRequest.h"
#include "TessarinKit/Moments/MomentLinkPayload.h"
#include "TessarinKit/Moments/MomentsError.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinStorage/Social/MomentAttachmentRecord.h"
#include "TessarinStorage/Social/MomentEpochKeyRecord.h"
#include "TessarinStorage/Social/MomentPostRecord.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace tessarin {

class APIClient;
class AttachmentVault;
class ChatSession;
class ChatStore;
struct FetchedMomentPage;
class MomentImageImport;
class MomentPageChecks;
class MomentPageReadAhead;
struct ContactRecord;
struct VerifiedDevice;
namespace crypto {
class Ed25519PublicKey;
}

// The moments engine of one session: epoch keys and key requests, publishing, the timeline,
// comments, likes and their verification, post deletion and pruning, and the media of posts.
// Owned by the session (ChatSession::moments()) and confined to its thread; its operations are
// tasks whose awaits are the only interleaving points. The handlers of received moments
// messages never throw.
class MomentsEngine : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<void(const QString& text, double fraction)>;
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;
    using Attachment = MessagePayload::Attachment;

    explicit MomentsEngine(ChatSession& session);
    ~MomentsEngine() override;

    // Epoch keys.
    QCoro::Task<MomentEpochKeyRecord> currentMomentsEpoch();
    QCoro::Task<MomentEpochKeyRecord> rotateMomentsEpoch(QString reason);
    // Sends the current key (and `history` earlier ones) to the recipients that are friends and
    // to the user's own devices.
    QCoro::Task<void> sendMomentsKey(QList<UserID> recipients, qint64 history = 0);
    QCoro::Task<void> receiveMomentsKey(MessagePayload payload, UserID sender);

    // Missing-key requests.
    QCoro::Task<void> requestMomentKey(UserID owner, qint64 epochID, PostID post);
    QCoro::Task<void> receiveMomentKeyRequest(MessagePayload payload, UserID sender, DeviceID senderDevice);
    QCoro::Task<void> receiveMomentKeyShare(MessagePayload payload, UserID sender);

    // Posts.
    QCoro::Task<PostID> publishMoment(std::optional<QString> text, QStringList images, QList<UserID> audience,
                                      std::optional<QString> video, std::optional<MomentLinkPayload> link,
                                      qint64 expiresInDays, Progress progress = {});
    QCoro::Task<int> momentTimeline(qint64 before, qint64 limit, bool pruneDeleted, std::stop_token stop = {});
    QCoro::Task<void> deleteMomentPost(PostID postID);
    QCoro::Task<void> pruneDeletedMomentPosts();

    // Comments and likes.
    QCoro::Task<void> commentOnMoment(PostID postID, QString text, std::optional<CommentID> replyTo);
    QCoro::Task<void> likeMoment(PostID postID, bool liked);
    QCoro::Task<void> deleteMomentComment(CommentID commentID, PostID postID);
    QCoro::Task<void> syncMomentInteractions(PostID postID);

    // Media of posts.
    QCoro::Task<void> momentImage(BlobID blobID, std::stop_token stop = {});
    QCoro::Task<int> downloadMomentImages(std::function<QCoro::Task<void>(BlobID)> downloaded);
    std::optional<QString> cachedMomentImageURL(const MomentAttachmentRecord& record) const;

    // Media upload for publishing.
    QCoro::Task<Attachment> uploadMomentImage(QString file);
    std::pair<MomentImageImport, QString> stageMomentImage(const QString& file);
    QCoro::Task<std::pair<Attachment, Attachment>> uploadMomentVideo(QString file, Progress progress);
    QCoro::Task<Attachment> uploadMomentMedia(QString file, QString name, std::optional<QString> mime,
                                              std::optional<qint64> width, std::optional<qint64> height,
                                              std::optional<qint64> durationMs, UploadProgress progress);

    // A received momentsKey, momentsKeyRequest or momentsKeyShare message.
    QCoro::Task<void> receive(MessagePayload payload, MessageHeader header);
    // Cancels the running media downloads and the feed page read ahead.
    void shutdown();

    static constexpr qint64 keyRequestLifetimeMillis = 300 * 1000;
    static constexpr int maxPendingKeyRequests = 64;
    static constexpr int maxKeyReplies = 256;

private:
    struct PendingKeyRequest {
        MomentKeyRequest request;
        UserID account;
        qint64 at = 0;
    };
    struct Download;

    QCoro::Task<void> verifyMomentInteractions(PostID postID);
    // The stored post and its author's key of its epoch; throws noEpochKey without either.
    std::pair<MomentPostRecord, MomentEpochKeyRecord> postWithKey(const PostID& postID, const UserID& me) const;
    // The pinned identity signing key of a user, fetching and pinning the directory once when
    // none is stored; none when there is no usable key.
    QCoro::Task<std::optional<crypto::Ed25519PublicKey>> signingKey(UserID user);
    // The next page of a walk, fetched ahead and, with a thread to spare, checked as it arrives.
    QCoro::Task<FetchedMomentPage> fetchPageAhead(qint64 before, qint64 limit, std::stop_token stop);
    // A user the local user added as a friend: a direct conversation with them exists.
    bool isFriend(const UserID& me, const UserID& user) const;
    // Sends one moments message to a user's verified devices (and the user's own other
    // devices); returns the message id, or none when no device was there.
    QCoro::Task<std::optional<MessageID>> sendToUser(MessagePayload payload, UserID target);
    // A thread of the pool besides the calling one: a page's commit and the checks of the pages
    // after it can then run side by side.
    static bool spareThread();
    QCoro::Task<void> runDownload(BlobID blobID, std::stop_token stop);
    QCoro::Task<void> recordDownloadFailure(BlobID blobID, std::exception_ptr error);
    void post();
    qint64 now() const;

    ChatSession& m_session;
    APIClient& m_api;
    ChatStore& m_store;
    QHash<BlobID, std::shared_ptr<Download>> m_momentImageDownloads;
    QSet<BlobID> m_momentImageExpiryRechecked;
    QHash<QString, PendingKeyRequest> m_momentKeyRequests;
    QHash<QString, qint64> m_momentKeyReplies;
    // The next pages of a walk down the feed, fetched while the current one is checked and
    // stored, each with its checks made with the keys the store held as it arrived.
    std::unique_ptr<MomentPageReadAhead> m_pageAhead;
    // The checks started last on a page read ahead; the next page's start when they end.
    std::weak_ptr<MomentPageChecks> m_lastChecksAhead;
};

} // namespace tessarin
