#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Proto.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace tessarin {

namespace crypto {
class Ed25519PrivateKey;
}

class EndpointRoutes;
class HttpClient;

struct RegisterRequest;
struct RegisterResponse;
struct VerifyResponse;
struct Health;
struct DirectoryDTO;
struct AddDeviceRequest;
struct OwnDeviceDTO;
struct BeginBlobResponse;
struct CommitBlobResponse;
struct GroupOpsResponse;
struct GroupInfoResponse;
struct TurnCredentials;
struct UpdateOwnDeviceCertificateResponse;
struct SyncItemDTO;
struct SyncPageDTO;
struct SyncPutOutcome;
struct MomentPostDTO;
struct CommentsResponse;
struct ClientReleasePolicy;

// The one client of the server's REST interface. Lives on the main thread; every operation
// is a task, and several requests may be in flight at once. Requests are never retried here:
// a failing endpoint is reported to the routes and the caller decides.
class APIClient : public QObject {
    Q_OBJECT
public:
    struct Configuration {
        QUrl baseURL;
        double timeout = 0; // seconds, for every request
    };
    class APIError;
    class GroupOpRejection;
    enum class BlobKind : int;

    using QueryItems = QList<std::pair<QString, QString>>;
    struct Response {
        QByteArray body;
        int status = 0;
    };
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    using BeginBlobResponse = tessarin::BeginBlobResponse;
    using CommitBlobResponse = tessarin::CommitBlobResponse;
    using GroupOpsResponse = tessarin::GroupOpsResponse;
    using GroupInfoResponse = tessarin::GroupInfoResponse;
    using UpdateOwnDeviceCertificateResponse = tessarin::UpdateOwnDeviceCertificateResponse;
    using SyncItemDTO = tessarin::SyncItemDTO;
    using SyncPageDTO = tessarin::SyncPageDTO;
    using SyncPutOutcome = tessarin::SyncPutOutcome;
    using MomentPostDTO = tessarin::MomentPostDTO;
    using CommentsResponse = tessarin::CommentsResponse;

    // Without a network manager the client makes its own.
    explicit APIClient(Configuration configuration, QNetworkAccessManager* session = nullptr,
                       QObject* parent = nullptr);
    // Routes in place of the endpoint router (tests); none means the router.
    APIClient(Configuration configuration, std::unique_ptr<EndpointRoutes> routes,
              QNetworkAccessManager* session = nullptr, QObject* parent = nullptr);
    ~APIClient() override;

    const Configuration& configuration() const { return m_config; }

    virtual void setToken(std::optional<QString> token);
    virtual std::optional<QString> token() const;
    virtual QUrl webSocketURL() const;
    virtual QCoro::Task<QUrl> currentBaseURL();

    // The request pipeline every endpoint goes through. Statuses 2xx and those in `accepted`
    // return the body; any other status throws APIError. An answer over 64 MiB is cut off and
    // fails as `decoding`.
    virtual QCoro::Task<Response> send(QString method, QString path, std::optional<QJsonObject> body,
                                       QueryItems query, bool authenticated, QSet<int> accepted = {},
                                       std::stop_token stop = {});

    // Account, login and health.
    virtual QCoro::Task<RegisterResponse> registerAccount(RegisterRequest request);
    virtual QCoro::Task<VerifyResponse> authenticate(DeviceID deviceID, const crypto::Ed25519PrivateKey& signingKey);
    virtual QCoro::Task<void> logout();

    // Key directory, devices, prekeys and push tokens.
    virtual QCoro::Task<DirectoryDTO> directory(UserID user);
    virtual QCoro::Task<QList<DirectoryDTO>> directories(QList<UserID> users);
    virtual QCoro::Task<void> addDevice(AddDeviceRequest request);
    virtual QCoro::Task<void> revokeDevice(DeviceID device);
    virtual QCoro::Task<QList<OwnDeviceDTO>> ownDevices();
    virtual QCoro::Task<void> uploadPrekey(quint32 id, QByteArray publicKey, QByteArray signature, qint64 expiresAt);
    virtual QCoro::Task<void> registerPushToken(QString token, QString env);
    virtual QCoro::Task<void> unregisterPushToken();
    virtual QCoro::Task<Health> health();

    // Blobs. Chunks wait at least 120 s, downloads at least 300 s. A download longer than
    // `maxBytes` is cut off and fails as `decoding`.
    QCoro::Task<void> uploadBlob(BlobID blobID, QString file, BlobKind kind, QByteArray sha256,
                                 Progress progress = {}, std::stop_token stop = {});
    QCoro::Task<void> downloadBlob(BlobID blobID, QString destination, std::stop_token stop = {},
                                   qint64 maxBytes = std::numeric_limits<qint64>::max());
    QCoro::Task<void> deleteBlob(BlobID blobID);
    QCoro::Task<BeginBlobResponse> beginBlob(BlobID blobID, BlobKind kind, qint64 size);
    QCoro::Task<void> putBlobChunk(BlobID blobID, qint64 offset, QByteArray data, std::stop_token stop = {});
    QCoro::Task<CommitBlobResponse> commitBlob(BlobID blobID, QByteArray sha256);

    // Groups. A refused append throws GroupOpRejection.
    QCoro::Task<void> appendGroupOp(ConversationID group, quint32 epoch, QByteArray op);
    QCoro::Task<GroupInfoResponse> groupInfo(ConversationID group);
    QCoro::Task<GroupOpsResponse> groupOps(ConversationID group, qint64 since);
    QCoro::Task<void> postGroupMembers(ConversationID group, quint32 epoch, QList<UserID> members);

    // Device-link sessions: creating and reading go without a token.
    QCoro::Task<qint64> createLinkSession(SyncItemID session);
    QCoro::Task<void> postLinkBlob(SyncItemID session, QByteArray blob);
    QCoro::Task<std::optional<QByteArray>> fetchLinkBlob(SyncItemID session);

    // Calls and the own certificate.
    QCoro::Task<TurnCredentials> turnCredentials();
    QCoro::Task<void> registerVoIPToken(QString token, QString env);
    QCoro::Task<void> unregisterVoIPToken();
    QCoro::Task<UpdateOwnDeviceCertificateResponse> updateOwnDeviceCertificate(Proto::Platform platform,
                                                                               QByteArray certificate);

    // Account sync. A conflicting write is an outcome, not an error.
    QCoro::Task<SyncPutOutcome> putSyncItem(Proto::SyncDomain domain, SyncItemID itemID, qint64 rev,
                                            QByteArray ciphertext, std::stop_token stop = {});
    QCoro::Task<SyncPageDTO> syncItems(qint64 since, qint64 limit);

    // Moments.
    QCoro::Task<void> publishMoment(PostID postID, quint32 epochID, QByteArray header, QByteArray ciphertext,
                                    QByteArray signature, QList<UserID> audience, qint64 expiresAt);
    QCoro::Task<QList<MomentPostDTO>> momentTimeline(qint64 before, qint64 limit, std::stop_token stop = {});
    QCoro::Task<void> deleteMoment(PostID postID);
    QCoro::Task<void> postMomentComment(PostID postID, CommentID commentID, QByteArray header,
                                        QByteArray ciphertext, QByteArray signature);
    QCoro::Task<CommentsResponse> momentComments(PostID postID);
    QCoro::Task<void> attestMomentComment(CommentID commentID, QByteArray attestation);
    QCoro::Task<void> likeMoment(PostID postID, QByteArray ciphertext);
    QCoro::Task<void> unlikeMoment(PostID postID);
    // Whether the server lets `user` read the post, asked by its author; false when the post's
    // epoch is not `epochID`.
    QCoro::Task<bool> momentKeyAccess(PostID postID, UserID user, qint64 epochID);

    // Moments presence and deletion: at most 500 ids per call.
    QCoro::Task<void> deleteMomentComment(CommentID commentID, PostID postID);
    QCoro::Task<QList<CommentID>> existingMomentComments(QList<CommentID> commentIDs, PostID postID);
    QCoro::Task<QList<PostID>> deletedMomentPosts(QList<PostID> postIDs);

    // The release policy of this platform and build; sent without a token.
    QCoro::Task<ClientReleasePolicy> clientReleasePolicy();

private:
    // The base URL with the path appended and the query items after it.
    static QUrl requestURL(const QUrl& base, const QString& path, const QueryItems& query);
    // Builds a request with the platform and build headers; the caller adds its body.
    QNetworkRequest baseRequest(const QUrl& base, const QString& path, const QueryItems& query,
                                double minimumTimeout) const;
    // The "Authorization" value for a request to `url`; throws when there is no token or the
    // token would travel in clear text.
    QByteArray bearer(const QUrl& url) const;
    void authorize(QNetworkRequest& request) const;
    // Runs a transfer to its end and returns the HTTP status; throws `transport` for failed
    // transfers, reports 5xx endpoints and announces 426.
    QCoro::Task<int> finishTransfer(QUrl base, QNetworkReply* reply, std::stop_token stop);
    // The same for an answer of at most `maxBytes`: it is cut off as soon as its announced length
    // or `received()` (asked after each arrival) shows more, and the call fails with `decoding`
    // naming `path`; the endpoint is not reported for that.
    QCoro::Task<int> finishBoundedTransfer(QUrl base, QNetworkReply* reply, std::stop_token stop, qint64 maxBytes,
                                           QString path, std::function<qint64()> received);

    Configuration m_config;
    QNetworkAccessManager* m_session = nullptr;
    // The REST calls; blobs and the router's probes go through the network manager.
    HttpClient* m_http = nullptr;
    std::unique_ptr<EndpointRoutes> m_routes;
    std::optional<QString> m_token;
};

} // namespace tessarin
