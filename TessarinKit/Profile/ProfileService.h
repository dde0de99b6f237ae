#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Profile/ProfileBroadcastPayload.h"
#include "TessarinStorage/ChatStore/Records/ProfileAssetRecord.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <stop_token>

namespace tessarin {

class ChatSession;

// The user's avatar and cover, sealed as profile blobs and announced to every contact and own
// device; the contacts' announced images, stored newest-wins and fetched into the vault's
// "profiles" folder. Owned by the session (session.profile()).
class ProfileService : public QObject {
    Q_OBJECT
public:
    using Kind = ProfileAssetRecord::Kind;
    static constexpr int pendingDownloads = 50;
    static constexpr qint64 futureLimitMillis = 86400000;

    explicit ProfileService(ChatSession& session, QObject* parent = nullptr);

    // Own images. An avatar is the editor's 512×512 PNG; a cover is made from the picked file.
    QCoro::Task<void> updateAvatar(QByteArray png);
    QCoro::Task<void> updateCover(QString path);
    QCoro::Task<void> updateProfileImage(Kind kind, QByteArray data);
    QCoro::Task<void> clearProfileImage(Kind kind);
    // Never fail: a recipient that cannot be served is skipped.
    QCoro::Task<void> broadcastProfile(ProfileBroadcastPayload payload);
    QCoro::Task<void> sendProfile(UserID user);

    // Others' images. Never fail; download failures are logged and retried on the next connection.
    QCoro::Task<void> receiveProfile(MessagePayload payload, UserID sender);
    QCoro::Task<void> downloadProfileAsset(ProfileAssetRecord record);
    void startProfileAssetTask();
    std::optional<QString> profileAssetURL(const UserID& user, Kind kind) const;

    // "profiles/<user hex>-avatar.png" or "-cover.jpg", relative to the vault.
    static QString profileAssetPath(const UserID& user, Kind kind);

private:
    QCoro::Task<void> runAssetTask(std::stop_token stop);
    QCoro::Task<void> storeOwnImage(Kind kind, QByteArray data, UserID user, qint64 changedAt, QString plain,
                                    QString sealedFile);
    QCoro::Task<void> fetchAsset(ProfileAssetRecord record, MessagePayload::Attachment descriptor,
                                 QByteArray key, QByteArray noncePrefix, QByteArray sha256, QString downloaded,
                                 QString opened);
    QCoro::Task<void> sendTo(UserID target, QByteArray json, bool own);
    QCoro::Task<void> retireBlob(UserID user, Kind kind, BlobID blob);
    // Saves the own record; returns the blobs it retired.
    QList<BlobID> saveOwnRecord(const ProfileAssetRecord& record);
    void removeLocalImage(const UserID& user, Kind kind) const;

    ChatSession& m_session;
};

} // namespace tessarin
