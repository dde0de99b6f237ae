#pragma once

#include "Tessarin/Model/DeviceLinkEngine.h"
#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Session/LocalIdentity.h"
#include "TessarinKit/Session/SessionEventStream.h"
#include "TessarinKit/Sync/SyncPayload.h"
#include "TessarinStorage/Social/FavoriteRecord.h"
#include "TessarinStorage/Social/MomentAttachmentRecord.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tessarin {

class APIClient;
class AttachmentVault;
class CallSignalChannel;
class ChatStore;
class KeyStore;
class MomentsSession;

// The session engine as the application model uses it. The production implementation is
// ChatSessionEngine over ChatSession; tests put a fake in its place.
class SessionEngine {
public:
    struct LogoutOptions {
        bool preserveHistory = true;
        bool confirmDeregister = false;
        bool confirmGoneDevice = false;
        // Runs once the logout goes ahead, while the connection is still open.
        std::function<QCoro::Task<void>()> beforeDisconnect = {};
    };
    struct LogoutResult {
        bool deregistered = false;
    };
    // One group as the chain stored on this device replays it.
    struct GroupView {
        explicit GroupView(const ConversationID& conversation) : convID(conversation), state(conversation) {}
        ConversationID convID;
        GroupChain::State state;
        bool isHealthy = true;
        std::optional<QString> brokenReason;
        std::optional<QString> name; // the stored title; absent without a conversation record
        friend bool operator==(const GroupView&, const GroupView&) = default;
    };
    // Progress of a file or image send: units done and units total, on the engine's thread.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    virtual ~SessionEngine() = default;

    // Account.
    virtual QCoro::Task<bool> restore() = 0;
    virtual QCoro::Task<bool> hasPreviousAccountData() = 0;
    virtual std::optional<LocalIdentity> currentIdentity() const = 0;
    virtual QCoro::Task<void> registerAccount(QString inviteCode, QString username, QUrl serverURL) = 0;
    virtual QCoro::Task<LogoutResult> logout(LogoutOptions options) = 0;
    virtual QCoro::Task<void> eraseLocalStore() = 0;

    // Connection and events.
    virtual QCoro::Task<void> login() = 0;
    virtual QCoro::Task<void> connect() = 0;
    virtual QCoro::Task<void> reconnectNow() = 0;
    virtual std::shared_ptr<SessionEventStream> events() = 0;
    virtual QCoro::Task<void> shutdown() = 0;
    // Resumes once the server took what was written on the connection so far, or it is gone.
    virtual QCoro::Task<void> untilWrittenAccepted() = 0;

    // Settings.
    virtual void setAutomaticDownloads(bool files, qint64 maximumBytes, bool viewed) = 0;
    virtual void setSendsOriginalImages(bool original) = 0;

    // Peers and messages.
    virtual QCoro::Task<UserID> lookUpPeer(UserID userID) = 0;
    // Tells the account's other devices of a friend added here, so that they know whose chat the
    // copies of messages to that friend belong to. A stop ends the push; the item then waits for
    // the next sync round.
    virtual QCoro::Task<void> recordFriend(UserID friendID, std::stop_token stop) = 0;
    // A user's name from the directory; pins nothing.
    virtual QCoro::Task<QString> directoryUsername(UserID userID) = 0;
    virtual QCoro::Task<MessageID> sendText(ConversationID conversationID, QString text,
                                            std::optional<MessagePayload::Quote> quote,
                                            std::optional<QStringList> mentions) = 0;
    virtual QCoro::Task<void> sendTextToGroup(MessageID messageID) = 0;
    virtual QCoro::Task<void> recall(MessageID messageID, UserID peer) = 0;
    virtual QCoro::Task<void> recallInGroup(MessageID messageID, ConversationID conversationID) = 0;
    // Does nothing unless signed in, connected and the peer is someone else.
    virtual QCoro::Task<void> sendTyping(UserID peer, bool active) = 0;
    virtual QCoro::Task<void> setConversationPinned(ConversationID conversationID, bool pinned) = 0;
    virtual QCoro::Task<void> setConversationMuted(ConversationID conversationID, bool muted) = 0;
    // A contact's star, note and tags; the account's other devices follow.
    virtual QCoro::Task<void> setContactStarred(UserID contact, bool starred) = 0;
    virtual QCoro::Task<void> setContactPreferences(UserID contact, std::optional<QString> note, QStringList tags) = 0;

    // Attachments.
    virtual QCoro::Task<void> sendFile(UserID peer, QString path, MessagePayload::Kind kind, Progress progress) = 0;
    virtual QCoro::Task<void> sendImage(ConversationID conversationID, QString path, MessagePayload::Kind kind,
                                        Progress progress) = 0;
    virtual QCoro::Task<void> sendImageBatch(QStringList paths, std::optional<UserID> peer,
                                             std::optional<ConversationID> group, Progress progress) = 0;
    virtual QCoro::Task<void> openAttachment(BlobID blobID) = 0;
    virtual QCoro::Task<void> markAttachmentViewed(BlobID blobID) = 0;
    virtual std::optional<BlobID> attachmentMessageID(const QString& path) const = 0;

    // Groups. The engine checks every right against the chain; the model checks none.
    virtual QCoro::Task<GroupView> groupView(ConversationID conversationID) = 0;
    // Fetches, verifies and applies the group's newer operations.
    virtual QCoro::Task<void> groupChainState(ConversationID conversationID) = 0;
    virtual QCoro::Task<ConversationID> createGroup(QString name, QList<UserID> members) = 0;
    virtual QCoro::Task<void> addGroupMembers(QList<UserID> users, ConversationID conversationID) = 0;
    virtual QCoro::Task<void> removeGroupMembers(QList<UserID> users, ConversationID conversationID) = 0;
    virtual QCoro::Task<void> setGroupAdmin(UserID user, bool isAdmin, ConversationID conversationID) = 0;
    virtual QCoro::Task<void> renameGroup(ConversationID conversationID, QString name) = 0;
    virtual QCoro::Task<void> leaveGroup(ConversationID conversationID) = 0;
    // Own profile pictures and the settings that follow the account to its other devices.
    virtual QCoro::Task<void> updateAvatar(QByteArray image) = 0;
    virtual QCoro::Task<void> updateCover(QString path) = 0;
    // The stored file of a user's cover picture, when this device has one.
    virtual std::optional<QString> profileCoverFile(const UserID& user) const;
    // The stored settings item; every field none when there is none or it cannot be read.
    virtual QCoro::Task<AccountSettings> currentAccountSettings() = 0;
    // Merges the present fields into the settings item and queues it for the other devices.
    virtual QCoro::Task<void> updateAccountSettings(AccountSettings changes) = 0;
    // Moments: timeline, interactions, media, publishing and epoch keys.
    virtual MomentsSession& moments() = 0;
    // The call coordinator's sends over this session.
    virtual std::shared_ptr<CallSignalChannel> callSignalChannel() = 0;
    // A voice message from a local audio file, to a peer or to a group.
    virtual QCoro::Task<void> sendVoice(std::optional<UserID> peer, std::optional<ConversationID> group, QString path,
                                        qint64 durationMs, QByteArray waveform);

    // Favorites, synced between the account's devices. saveFavorite stores the record (with a
    // sealed, uploaded copy of the attachment's file) and answers true when the server's quota
    // kept the file on this device only.
    virtual QCoro::Task<bool> saveFavorite(FavoriteRecord record, std::optional<MessagePayload::Attachment> attachment);
    // The absolute path of the favorite's file, fetched and opened when this device has none.
    virtual QCoro::Task<QString> openFavorite(SyncItemID favID);
    virtual QCoro::Task<void> deleteFavorite(SyncItemID favID);
    // A moments medium fetched into the vault, and its local file when the vault has it.
    virtual QCoro::Task<void> momentImage(BlobID blobID);
    virtual std::optional<QString> cachedMomentImageURL(const MomentAttachmentRecord& record) const;

    // Linking devices to the account and its device list.
    virtual DeviceLinkEngine& deviceLink() = 0;
};

// Builds the engine over the model's API client, store, key store and vault.
using SessionFactory = std::function<std::unique_ptr<SessionEngine>(APIClient& api, ChatStore& store,
                                                                     KeyStore& keys, const AttachmentVault& vault)>;

} // namespace tessarin
