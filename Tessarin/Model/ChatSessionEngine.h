/*
 * Declares the engine that the model uses through the SessionEngine interface, backed by a real
 * session. The constructor builds the session and two adapters over it, and the methods forward to
 * one of these. Most work is asynchronous and comes back as a task; the plain methods answer at
 * once or change a setting. The definitions are spread over several source files, with favorites
 * and voice messages apart from the rest.
 */
#pragma once

#include "Tessarin/Model/ChatSessionDeviceLink.h"
#include "Tessarin/Model/SessionEngine.h"
#include "TessarinKit/Session/SessionClock.h"

#include <memory>

namespace tessarin {

// Declared only, which keeps the session's headers away from the model's code. This is why the
// destructor is defined in a source file.
class ChatSession;
class MomentsChatSession;

// The model's engine over the real ChatSession and its services.
class ChatSessionEngine final : public SessionEngine {
public:
    // The store is kept by reference and must outlive the engine. The clock is shared with whoever
    // else holds it.
    ChatSessionEngine(APIClient& api, ChatStore& store, KeyStore& keys, const AttachmentVault& vault,
                      std::shared_ptr<SessionClock> clock);
    ~ChatSessionEngine() override;

    // Gives the model a way to make engines without naming this class. The references are supplied
    // later, on each call of the function.
    static SessionFactory factory(std::shared_ptr<SessionClock> clock);

    // Gives access past the interface for code that needs the session itself. The reference is
    // valid only as long as the engine.
    ChatSession& session() { return *m_session; }

    QCoro::Task<bool> restore() override;
    QCoro::Task<bool> hasPreviousAccountData() override;
    std::optional<LocalIdentity> currentIdentity() const override;
    QCoro::Task<void> registerAccount(QString inviteCode, QString username, QUrl serverURL) override;
    // May call the beforeDisconnect given in the options, so what that callback refers to must
    // live until the task ends.
    QCoro::Task<LogoutResult> logout(LogoutOptions options) override;
    QCoro::Task<void> eraseLocalStore() override;

    QCoro::Task<void> login() override;
    QCoro::Task<void> connect() override;
    QCoro::Task<void> reconnectNow() override;
    std::shared_ptr<SessionEventStream> events() override;
    // Await this before destroying the engine: it returns only when no background work is left.
    QCoro::Task<void> shutdown() override;
    QCoro::Task<void> untilWrittenAccepted() override;

    void setAutomaticDownloads(bool files, qint64 maximumBytes, bool viewed) override;
    void setSendsOriginalImages(bool original) override;

    QCoro::Task<UserID> lookUpPeer(UserID userID) override;
    QCoro::Task<void> recordFriend(UserID friendID, std::stop_token stop) override;
    QCoro::Task<QString> directoryUsername(UserID userID) override;
    // Returns the saved message's ID, which sendTextToGroup and recall take.
    QCoro::Task<MessageID> sendText(ConversationID conversationID, QString text,
                                    std::optional<MessagePayload::Quote> quote,
                                    std::optional<QStringList> mentions) override;
    QCoro::Task<void> sendTextToGroup(MessageID messageID) override;
    QCoro::Task<void> recall(MessageID messageID, UserID peer) override;
    QCoro::Task<void> recallInGroup(MessageID messageID, ConversationID conversationID) override;
    QCoro::Task<void> sendTyping(UserID peer, bool active) override;
    QCoro::Task<void> setConversationPinned(ConversationID conversationID, bool pinned) override;
    QCoro::Task<void> setConversationMuted(ConversationID conversationID, bool muted) override;
    QCoro::Task<void> setContactStarred(UserID contact, bool starred) override;
    QCoro::Task<void> setContactPreferences(UserID contact, std::optional<QString> note, QStringList tags) override;

    QCoro::Task<void> sendFile(UserID peer, QString path, MessagePayload::Kind kind, Progress progress) override;
    QCoro::Task<void> sendImage(ConversationID conversationID, QString path, MessagePayload::Kind kind,
                                Progress progress) override;
    // Peer and group are both optional, so one method serves both kinds of chat; sendVoice is
    // built the same way.
    QCoro::Task<void> sendImageBatch(QStringList paths, std::optional<UserID> peer,
                                     std::optional<ConversationID> group, Progress progress) override;
    QCoro::Task<void> openAttachment(BlobID blobID) override;
    // Does nothing, without an error, when the attachment is not ready or its file is missing.
    QCoro::Task<void> markAttachmentViewed(BlobID blobID) override;
    QCoro::Task<void> sendVoice(std::optional<UserID> peer, std::optional<ConversationID> group, QString path,
                                qint64 durationMs, QByteArray waveform) override;
    // Empty for a file outside the vault, so it also tells whether a path belongs to an
    // attachment.
    std::optional<BlobID> attachmentMessageID(const QString& path) const override;
    MomentsSession& moments() override;

    QCoro::Task<bool> saveFavorite(FavoriteRecord record, std::optional<MessagePayload::Attachment> attachment) override;
    QCoro::Task<QString> openFavorite(SyncItemID favID) override;
    QCoro::Task<void> deleteFavorite(SyncItemID favID) override;
    QCoro::Task<void> momentImage(BlobID blobID) override;
    // Needs no await and starts no download; momentImage is the call that fetches.
    std::optional<QString> cachedMomentImageURL(const MomentAttachmentRecord& record) const override;

    QCoro::Task<GroupView> groupView(ConversationID conversationID) override;
    // Brings back no state in spite of its name; await it for its completion or its exception.
    QCoro::Task<void> groupChainState(ConversationID conversationID) override;
    QCoro::Task<ConversationID> createGroup(QString name, QList<UserID> members) override;
    QCoro::Task<void> addGroupMembers(QList<UserID> users, ConversationID conversationID) override;
    QCoro::Task<void> removeGroupMembers(QList<UserID> users, ConversationID conversationID) override;
    QCoro::Task<void> setGroupAdmin(UserID user, bool isAdmin, ConversationID conversationID) override;
    QCoro::Task<void> renameGroup(ConversationID conversationID, QString name) override;
    QCoro::Task<void> leaveGroup(ConversationID conversationID) override;
    std::shared_ptr<CallSignalChannel> callSignalChannel() override;

    QCoro::Task<void> updateAvatar(QByteArray image) override;
    QCoro::Task<void> updateCover(QString path) override;
    std::optional<QString> profileCoverFile(const UserID& user) const override;
    QCoro::Task<AccountSettings> currentAccountSettings() override;
    QCoro::Task<void> updateAccountSettings(AccountSettings changes) override;
    // Returns the same object on each call; it stays owned by the engine.
    DeviceLinkEngine& deviceLink() override { return *m_deviceLink; }

private:
    // Kept beside the session because markAttachmentViewed uses the store directly.
    ChatStore& m_store;
    // Must stay above the two adapters. Members are built from top to bottom and destroyed in
    // reverse, so the session exists before the adapters refer to it and is still there when they
    // go.
    std::unique_ptr<ChatSession> m_session;
    std::unique_ptr<ChatSessionDeviceLink> m_deviceLink;
    // Held by pointer because its type is only declared here.
    std::unique_ptr<MomentsChatSession> m_moments;
};

} // namespace tessarin
