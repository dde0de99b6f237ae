#pragma once

#include "Tessarin/Model/AppModelEnvironment.h"
#include "Tessarin/Model/AppPhase.h"
#include "Tessarin/Model/ContactSharedGroups.h"
#include "Tessarin/Model/MediaGallery.h"
#include "Tessarin/Model/ModelTask.h"
#include "Tessarin/Model/RecordingResult.h"
#include "Tessarin/Model/SettingsStorageUsage.h"
#include "Tessarin/Model/TypingState.h"
#include "TessarinCore/Connection/ChatConnectionState.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Session/LocalIdentity.h"
#include "TessarinKit/Session/SessionEvent.h"
#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"
#include "TessarinStorage/ChatStore/Records/GroupMemberRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"
#include "TessarinStorage/Social/FavoriteRecord.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class QSettings;

namespace tessarin {

class APIClient;
class AttachmentVault;
class ChatStore;
class DeviceLinkModel;
class EndedCallDismissal;
class KeyStore;
class MemberNameLookup;
class MomentsModel;
class SearchModel;

// The application's one observable model, on the main thread. Every screen reads its fields
// and calls its operations; each feature's operations live in their own AppModel*.cpp.
class AppModel : public QObject {
    Q_OBJECT

public:
    using Phase = AppPhase;
    using Banner = AppBanner;

    using ContactMap = QHash<UserID, ContactRecord>;
    using AttachmentMap = QHash<BlobID, AttachmentRecord>;
    using UploadMap = QMap<QString, double>;
    using ConversationList = std::vector<ConversationRecord>;
    // A deque: a page of older messages goes in front without moving the ones held.
    using MessageList = std::deque<MessageRecord>;
    using OptionalConversation = std::optional<ConversationID>;
    using OptionalMessageID = std::optional<MessageID>;
    using OptionalMessage = std::optional<MessageRecord>;
    using OptionalBanner = std::optional<Banner>;
    using OptionalGallery = std::optional<MediaGallerySelection>;
    using OptionalGroupView = std::optional<SessionEngine::GroupView>;
    using FavoriteList = std::vector<FavoriteRecord>;
    // The name and size of an attachment's file, for the file preview.
    struct AttachmentFileInfo {
        QString name;
        qint64 size = 0;
        friend bool operator==(const AttachmentFileInfo&, const AttachmentFileInfo&) = default;
    };
    // A group member with the contact record when the user is a contact.
    struct GroupMemberEntry {
        std::optional<ContactRecord> contact;
        GroupMemberRecord member;
    };

    // Options of performLogout: an absent history choice takes the preference.
    struct LogoutOptions {
        bool confirmDeregister = false;
        std::optional<bool> preserveHistory;
        // Erase the keys even though only the server says this device is gone.
        bool confirmGoneDevice = false;
    };

    // A name from TESSARIN_INSTANCE that could leave the data folder.
    class InstanceNameError : public std::exception {
    public:
        explicit InstanceNameError(QString name);
        QString description() const { return m_description; }
        const char* what() const noexcept override { return m_utf8.constData(); }

    private:
        QString m_description;
        QByteArray m_utf8;
    };

    Q_PROPERTY(tessarin::AppPhase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool restoredSessionOnLaunch READ restoredSessionOnLaunch NOTIFY restoredSessionOnLaunchChanged)
    Q_PROPERTY(tessarin::ChatConnectionState connection READ connection NOTIFY connectionChanged)
    Q_PROPERTY(bool networkUnavailable READ networkUnavailable NOTIFY networkUnavailableChanged)
    Q_PROPERTY(ConversationList conversations READ conversations NOTIFY conversationsChanged)
    Q_PROPERTY(MessageList messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(ContactMap contacts READ contacts NOTIFY contactsChanged)
    Q_PROPERTY(AttachmentMap attachments READ attachments NOTIFY attachmentsChanged)
    Q_PROPERTY(UploadMap uploads READ uploads NOTIFY uploadsChanged)
    Q_PROPERTY(OptionalConversation visibleConversation READ visibleConversation WRITE setVisibleConversation NOTIFY visibleConversationChanged)
    Q_PROPERTY(bool applicationActive READ applicationActive WRITE setApplicationActive NOTIFY applicationActiveChanged)
    Q_PROPERTY(OptionalConversation selectedConversation READ selectedConversation WRITE setSelectedConversation NOTIFY selectedConversationChanged)
    Q_PROPERTY(OptionalBanner banner READ banner WRITE setBanner NOTIFY bannerChanged)
    Q_PROPERTY(OptionalMessageID highlightedMessage READ highlightedMessage WRITE setHighlightedMessage NOTIFY highlightedMessageChanged)
    Q_PROPERTY(OptionalMessage historyAnchor READ historyAnchor NOTIFY historyAnchorChanged)
    Q_PROPERTY(OptionalMessageID pendingHistoryHighlight READ pendingHistoryHighlight NOTIFY pendingHistoryHighlightChanged)
    Q_PROPERTY(bool hasOlderMessages READ hasOlderMessages NOTIFY hasOlderMessagesChanged)
    Q_PROPERTY(bool hasNewerMessages READ hasNewerMessages NOTIFY hasNewerMessagesChanged)
    Q_PROPERTY(bool isLoadingMessagePage READ isLoadingMessagePage NOTIFY isLoadingMessagePageChanged)
    Q_PROPERTY(int chatNavigationRequest READ chatNavigationRequest NOTIFY chatNavigationRequestChanged)
    Q_PROPERTY(OptionalGallery attachmentMediaGallery READ attachmentMediaGallery WRITE setAttachmentMediaGallery NOTIFY attachmentMediaGalleryChanged)
    Q_PROPERTY(QUrl externalPageURL READ externalPageURL WRITE setExternalPageURL NOTIFY externalPageURLChanged)
    Q_PROPERTY(int momentActivityUnreadCount READ momentActivityUnreadCount NOTIFY momentActivityUnreadCountChanged)
    Q_PROPERTY(int momentActivityDirectUnreadCount READ momentActivityDirectUnreadCount NOTIFY momentActivityDirectUnreadCountChanged)
    Q_PROPERTY(int momentActivityBadgeCount READ momentActivityBadgeCount NOTIFY momentActivityBadgeCountChanged)
    Q_PROPERTY(bool askedForNotifications READ askedForNotifications NOTIFY askedForNotificationsChanged)
    Q_PROPERTY(FavoriteList favorites READ favorites NOTIFY favoritesChanged)
    Q_PROPERTY(QString favoriteQuery READ favoriteQuery WRITE setFavoriteQuery NOTIFY favoriteQueryChanged)
    Q_PROPERTY(bool applyingAccountSettings READ applyingAccountSettings NOTIFY applyingAccountSettingsChanged)
    Q_PROPERTY(int profileAssetRevision READ profileAssetRevision NOTIFY profileAssetRevisionChanged)

    // ---- Construction, instance and data directory ------------------------------------
    // Builds every engine object; throws the attachment vault's error or InstanceNameError.
    explicit AppModel(QUrl serverURL, AppModelEnvironment environment = {}, QObject* parent = nullptr);
    ~AppModel() override;

    // "." + TESSARIN_INSTANCE when it is set and not empty, else "".
    static QString instanceSuffix();
    QString dataDirectory() const { return m_dataDirectory; }
    // The database path; creates the data directory first (a failure is left to the store).
    QString databasePath() const;
    QString attachmentsDirectory() const;
    QString keychainService() const { return m_keychainService; }

    // ---- State (fields) ----------------------------------------------------------------
    Phase phase() const { return m_phase; }
    bool restoredSessionOnLaunch() const { return m_restoredSessionOnLaunch; }
    bool establishedSessionInProcess() const { return m_establishedSessionInProcess; }
    ChatConnectionState connection() const { return m_connection; }
    bool networkUnavailable() const { return m_networkUnavailable; }
    const ConversationList& conversations() const { return m_conversations; }
    const MessageList& messages() const { return m_messages; }
    // How the last change of `messages` came about: a page joined in front of (`older`) or after
    // (`newer`) the earlier window, whose records moved over unchanged; both 0 for a new list.
    struct MessageWindowJoin {
        int older = 0;
        int newer = 0;
    };
    MessageWindowJoin messageWindowJoin() const { return m_messageWindowJoin; }
    const ContactMap& contacts() const { return m_contacts; }
    const AttachmentMap& attachments() const { return m_attachments; }
    const UploadMap& uploads() const { return m_uploads; }
    const std::optional<LocalIdentity>& identity() const { return m_identity; }
    OptionalConversation visibleConversation() const { return m_visibleConversation; }
    void setVisibleConversation(OptionalConversation value);
    bool applicationActive() const { return m_applicationActive; }
    void setApplicationActive(bool value);
    OptionalConversation selectedConversation() const { return m_selectedConversation; }
    void setSelectedConversation(OptionalConversation value);
    OptionalBanner banner() const { return m_banner; }
    void setBanner(OptionalBanner value);
    OptionalMessageID highlightedMessage() const { return m_highlightedMessage; }
    void setHighlightedMessage(OptionalMessageID value);
    OptionalMessage historyAnchor() const { return m_historyAnchor; }
    OptionalMessageID pendingHistoryHighlight() const { return m_pendingHistoryHighlight; }
    bool hasOlderMessages() const { return m_hasOlderMessages; }
    bool hasNewerMessages() const { return m_hasNewerMessages; }
    bool isLoadingMessagePage() const { return m_isLoadingMessagePage; }
    int precedingMessageCount() const { return m_precedingMessageCount; }
    int followingMessageCount() const { return m_followingMessageCount; }
    int latestMessageCount() const { return m_latestMessageCount; }
    int chatNavigationRequest() const { return m_chatNavigationRequest; }
    OptionalGallery attachmentMediaGallery() const { return m_attachmentMediaGallery; }
    void setAttachmentMediaGallery(OptionalGallery value);
    QUrl externalPageURL() const { return m_externalPageURL; }
    void setExternalPageURL(QUrl value);
    int momentActivityUnreadCount() const { return m_momentActivityUnreadCount; }
    int momentActivityDirectUnreadCount() const { return m_momentActivityDirectUnreadCount; }
    // The unread count the moments badge and reminder go by, as the moments preferences choose.
    int momentActivityBadgeCount() const;
    const std::vector<GroupMemberRecord>& groupMembers() const { return m_groupMembers; }
    const OptionalGroupView& groupState() const { return m_groupState; }
    bool askedForNotifications() const { return m_askedForNotifications; }
    QUrl serverURL() const { return m_serverURL; }

    // Owned engine objects.
    SessionEngine& session() { return *m_session; }
    ChatStore& store() { return *m_store; }
    APIClient& api() { return *m_api; }
    const AttachmentVault& vault() const { return *m_vault; }
    SearchModel& search() { return *m_search; }
    MomentsModel& moments() { return *m_moments; }
    NotificationCenter& notifications() { return *m_notifications; }
    CallCoordinator& calls() { return *m_calls; }
    PreferencesAccess& preferences() { return *m_preferences; }
    NetworkPathMonitor& pathMonitor() { return *m_pathMonitor; }
    // Linking devices and the account's device list (DeviceLinkModel.h).
    DeviceLinkModel& deviceLink() { return *m_deviceLink; }
    // Tasks, for the owners that cancel or replace them.
    const TaskHandle& eventPump() const { return m_eventPump; }
    const TaskHandle& conversationPump() const { return m_conversationPump; }
    const TaskHandle& messagePump() const { return m_messagePump; }
    const TaskHandle& attachmentPump() const { return m_attachmentPump; }
    const TaskHandle& contactPump() const { return m_contactPump; }
    const TaskHandle& connectionAttempt() const { return m_connectionAttempt; }
    const TaskHandle& startup() const { return m_startup; }
    QUuid connectionGeneration() const { return m_connectionGeneration; }
    QUuid messageWindowGeneration() const { return m_messageWindowGeneration; }

    // The display name of a user: the contact's note when set, else the user name; a user who
    // is not a contact the name the directory gave (lookUpMemberNames), else the first 8
    // hexadecimal characters of the id.
    QString displayName(const UserID& userID) const;
    // A send in this run found the direct peer's account deregistered: its chat offers no retry.
    bool peerAccountGone(const ConversationID& conversationID) const;

    // ---- Start-up, lock, unlock and session activation ----------------------------------
    QCoro::Task<void> start();
    QCoro::Task<void> logout();
    QCoro::Task<void> activateSession();
    // register(inviteCode:username:); "register" is a C++ keyword.
    QCoro::Task<void> registerAccount(QString inviteCode, QString username);
    void lock();
    QCoro::Task<void> unlockWithDeviceAuthentication();
    void handleSessionRevoked();
    QCoro::Task<void> relinkAfterRevocation();

    // ---- Connection and login loop --------------------------------------------------------
    void connect();

    // ---- Event pump -------------------------------------------------------------------------
    QCoro::Task<void> startEventPump();
    QCoro::Task<void> handle(SessionEvent event);
    QCoro::Task<void> notifyIncomingMessage(MessageRecord message);

    // ---- Conversation list and message window ---------------------------------------------
    void startConversationPump();
    void selectConversation();
    void returnToLatestMessages();
    void loadMessageWindow(const ConversationID& conversationID);
    void loadMoreMessages(bool older);
    QCoro::Task<void> markConversationRead();
    bool isViewingConversation(const OptionalConversation& conversationID) const;

    // ---- Sending text and message actions ---------------------------------------------------
    QCoro::Task<std::optional<MessageID>> sendText(QString text, ConversationID to, std::optional<MessageRecord> replyTo,
                                                   QList<UserID> mentions);
    QCoro::Task<void> deliverMessage(MessageID messageID);
    // Save and deliver to the selected conversation.
    QCoro::Task<void> sendText(QString text);
    QCoro::Task<void> sendText(QString text, std::optional<MessageRecord> replyTo, QList<UserID> mentions);
    QCoro::Task<void> recallMessage(MessageID messageID);
    // Recalls in the message's own conversation, whichever conversation is selected.
    QCoro::Task<void> recallMessage(MessageID messageID, ConversationID conversationID);
    std::optional<MessageRecord> message(const MessageID& messageID) const;
    std::vector<ContactRecord> groupMembersForSelected() const;
    QCoro::Task<void> toggleConversationPinned(ConversationID conversationID);
    QCoro::Task<void> toggleConversationMuted(ConversationID conversationID);
    QCoro::Task<void> saveDraft(std::optional<QString> draft, ConversationID conversationID);

    // ---- Error-to-user-text mapping -----------------------------------------------------------
    QString userMessage(const std::exception& error) const;
    QString userMessage(const std::exception_ptr& error) const;

    // ---- Opening conversations, friends and titles ------------------------------------------
    QCoro::Task<bool> openOwnChat();
    QCoro::Task<bool> addFriend(QString userID);
    // A reload that ends after one started later leaves the later one's contacts in place.
    QCoro::Task<void> reloadContacts();
    // Asks the directory, in the background, for the names of those group members who are
    // neither contacts nor the user, so that displayName() has them before their first message.
    // Nothing is pinned: such a member does not become a contact.
    void lookUpMemberNames(const QList<UserID>& members);
    bool isLookingUpMemberNames() const;
    QString conversationTitle(const ConversationID& conversationID) const;
    QString conversationTitle(const ConversationRecord& conversation) const;
    QCoro::Task<bool> locateMessage(MessageRecord message);
    // Marks the contact verified while its stored keys are still those of `compared`, the record
    // whose safety number the user compared.
    QCoro::Task<void> markContactVerified(ContactRecord compared);
    QCoro::Task<void> clearIdentityChange(UserID userID);

    // ---- Sending images and files -------------------------------------------------------------
    QCoro::Task<bool> sendAttachment(QUrl url, std::optional<ConversationID> to);
    QCoro::Task<QList<QUrl>> sendImageGroup(QList<QUrl> urls, ConversationID to);

    // ---- Attachment files, media lists and history clearing -------------------------------------
    QCoro::Task<void> downloadAttachment(BlobID blobID);
    // With the default application, or with the desktop application of that identifier.
    QCoro::Task<void> openAttachmentFile(QUrl url, QString application = {});
    QCoro::Task<void> markAttachmentViewed(BlobID blobID);
    // The images of the attachment's own message, that one selected.
    QCoro::Task<MediaGallerySelection> openAttachmentGallery(BlobID blobID);
    // Shows openAttachmentGallery's selection, or a banner.
    QCoro::Task<void> openMessageImageGallery(BlobID blobID);
    // The attachment's file in the vault, downloaded first when missing; counts as a view.
    QCoro::Task<QUrl> attachmentFileURL(BlobID blobID);
    QCoro::Task<std::optional<AttachmentFileInfo>> attachmentFileInfo(BlobID blobID);
    std::optional<QUrl> attachmentLocalFileURL(const AttachmentRecord& record) const;
    std::optional<QUrl> attachmentPreviewFileURL(const AttachmentRecord& record) const;
    QCoro::Task<bool> clearConversationHistory(ConversationID conversationID);
    bool isSelfConversation(const ConversationID& conversationID) const;
    std::optional<ContactRecord> peerContact(const ConversationID& conversationID) const;
    QStringList safetyNumberGroups(const ContactRecord& contact) const;

    // ---- Media gallery and message deletion (AppModelMediaGallery.cpp) -------------------------
    // The conversation's images and videos around the attachment; falls back to its message's.
    QCoro::Task<void> openAttachmentMediaGallery(BlobID blobID);
    QCoro::Task<MediaGallerySelection> loadAttachmentMediaGallery(BlobID blobID);
    MediaGalleryItem mediaGalleryItem(const AttachmentRecord& record) const;
    // The item's file when the vault has it; nothing is downloaded.
    QCoro::Task<std::optional<QUrl>> localAttachmentURL(MediaGalleryItem item);
    QCoro::Task<std::optional<MessageRecord>> galleryMessage(MediaGalleryItem item);
    // Deletes on this device only.
    QCoro::Task<void> deleteMessages(QList<MessageID> messageIDs);

    // ---- Favorites (AppModelFavorites.cpp, AppModelFavoriteSaving.cpp, AppModelMomentFavorites.cpp)
    const FavoriteList& favorites() const { return m_favorites; }
    QString favoriteQuery() const { return m_favoriteQuery; }
    void setFavoriteQuery(QString value);
    const TaskHandle& favoritePump() const { return m_favoritePump; }
    // The folder of the moments saved as favorites.
    QString favoritesArchiveRoot() const { return m_favoritesArchiveRoot; }
    // Saves a chat message as a favorite; the outcome is the banner.
    QCoro::Task<void> favoriteMessage(MessageRecord message);
    // A moments post (hexadecimal id), or one local image or video of it; true when saved.
    QCoro::Task<bool> favoriteMoment(QString postID);
    QCoro::Task<bool> favoriteMomentMedia(QString postID, QUrl url);
    FavoriteList filteredFavorites() const;
    QString favoriteSourceName(const FavoriteRecord& favorite) const;
    std::optional<QUrl> favoriteLocalFileURL(const FavoriteRecord& favorite) const;
    // Fetches the favorite's file when needed and opens it.
    QCoro::Task<void> downloadFavorite(FavoriteRecord favorite);
    // A new note (no favorite) or an edited text favorite; throws FavoriteActionError or the engine's error.
    QCoro::Task<void> saveFavoriteNote(std::optional<FavoriteRecord> favorite, QString title, QString body);
    // Sends a text favorite's body; throws FavoriteActionError or the engine's error.
    QCoro::Task<void> sendFavorite(FavoriteRecord favorite, ConversationID to);
    QCoro::Task<void> deleteFavorite(SyncItemID favID);
    void openFavoriteSource(const FavoriteRecord& favorite);
    // Sends a finished recording and removes its file.
    QCoro::Task<void> sendVoiceMessage(RecordingResult recording, ConversationID to);

    // ---- Logout, local data clearing and termination ---------------------------------------------
    QCoro::Task<SessionEngine::LogoutResult> performLogout(LogoutOptions options);
    QCoro::Task<void> clearLocalData();
    QCoro::Task<void> prepareForTermination();
    // How long quitting or signing out waits at most for the current call's hang-up to reach the peer.
    static constexpr int hangUpWaitMs = 2000;

    // ---- Preference changes, activity and notification routing ----------------------------------
    QCoro::Task<void> applyPreferences(ModelPreferences old);
    void scenePhaseChanged(bool active);
    void openConversation(const QString& hex);

    // ---- Storage usage, attachment clean-up and clearing all history ---------------------------
    QCoro::Task<SettingsStorageUsage> storageUsage();
    QCoro::Task<qint64> cleanUnreferencedAttachments();
    QCoro::Task<void> clearAllHistory();

    // ---- Operations of the model's later features that the core calls ------------------------
    // (typing, favorites, profile, account settings, device linking, groups, moments)
    void startMomentActivityPolling();
    void stopMomentActivityPolling();
    void noteMomentsChanged();
    QCoro::Task<void> ensureMomentActivityInitialized();
    QCoro::Task<void> reloadMomentActivity();
    QCoro::Task<void> ensureMomentFeedHintInitialized();
    QCoro::Task<void> reloadMomentFeedHint();
    // A new moments epoch whose key every contact but `removed` receives.
    QCoro::Task<void> rotateMomentsEpochWithout(UserID removed);
    void startFavoritePump();
    // Reloads the contacts after the store's contacts were written, also by account sync.
    void startContactPump();
    void startProfileAssetPump();
    void startAccountSettingsPump();
    void cancelDeviceLink();
    // A device link made this process's account: the session was not restored at launch.
    void noteSessionEstablishedInProcess();
    QCoro::Task<void> refreshGroupState(ConversationID conversationID);

    // ---- Typing notices (AppModelTyping.cpp) ---------------------------------------------------
    void noteIncomingMessage(const MessageRecord& message);
    void noteComposerEntered(const ConversationID& conversationID);
    void composerTextChanged(bool hasText, const ConversationID& conversationID);
    void updateOutgoingTyping(const std::optional<ConversationID>& conversationID);
    // On leaving a conversation, after updateOutgoingTyping: the next entry must count again.
    void clearTypingActivation(const ConversationID& conversationID);
    bool isPeerTyping(const ConversationID& conversationID) const;
    void handleTypingEvent(const UserID& userID, const DeviceID& deviceID, const ConversationID& conversationID,
                           bool active);
    void clearRemoteTyping(const DeviceID& deviceID);
    void resetTyping();
    const TypingState& typing() const { return *m_typing; }

    // ---- Contacts operations and shared groups (AppModelContacts.cpp) -------------------------
    // True when the direct conversation with the contact is selected afterwards; never throws.
    QCoro::Task<bool> openChat(UserID contact);
    // Throws the store's error, or TaskCancelledError once `task` is cancelled or the model is gone.
    QCoro::Task<ContactSharedGroups> sharedGroups(UserID contact, TaskHandle task = {});
    // Once a friend's removal is stored: the contacts are read again without that user, and the
    // moments key moves on without them.
    QCoro::Task<void> friendRemoved(UserID user);

    // ---- Profile pictures and account settings (AppModelProfile.cpp) ---------------------------
    QCoro::Task<bool> updateAvatar(QByteArray image);
    QCoro::Task<bool> updateCover(QUrl file);
    // The stored cover picture of a user (a peer's as received: decode it as hostile), if any.
    std::optional<QUrl> profileCoverURL(const UserID& user) const;
    // Writes synced values into the preferences without sending them back.
    void applyAccountSettings(const AccountSettings& settings);
    std::optional<AccountSettings> accountSettingsChanges(const ModelPreferences& from, const ModelPreferences& to) const;
    bool applyingAccountSettings() const { return m_applyingAccountSettings; }
    int profileAssetRevision() const { return m_profileAssetRevision; }
    const TaskHandle& profileAssetPump() const { return m_profileAssetPump; }
    const TaskHandle& accountSettingsPump() const { return m_accountSettingsPump; }

    // ---- Group operations (AppModelGroups.cpp) ------------------------------------------------
    QCoro::Task<std::optional<ConversationID>> createGroup(QString name, QList<UserID> members);
    QCoro::Task<bool> addGroupMembers(QList<UserID> users, ConversationID conversationID);
    QCoro::Task<bool> removeGroupMember(UserID user, ConversationID conversationID);
    QCoro::Task<bool> setGroupAdmin(UserID user, bool isAdmin, ConversationID conversationID);
    QCoro::Task<bool> renameGroup(ConversationID conversationID, QString name);
    QCoro::Task<bool> leaveGroup(ConversationID conversationID);
    // Creator first, then admins, then display names in code-point order of their NFC forms.
    std::vector<GroupMemberEntry> sortedGroupMembers() const;
    bool isGroupAdmin() const;
    bool selectedConversationIsGroup() const;

    // ---- Call entry (AppModelCalls.cpp) ----------------------------------------------------------
    // Starts an outgoing voice call unless a call is current, in any phase; screens start it as a task.
    QCoro::Task<void> startCall(UserID peer);
    // A call is current in any phase; calls()'s currentChanged tells when this may change.
    bool isCallInProgress() const;

Q_SIGNALS:
    void phaseChanged();
    void restoredSessionOnLaunchChanged();
    void connectionChanged();
    void networkUnavailableChanged();
    void conversationsChanged();
    // The stored messages of that conversation were all deleted.
    void conversationHistoryCleared(const ConversationID& conversationID);
    // A message of that conversation was recalled; its text is gone from the store.
    void messageRecalled(const MessageID& messageID, const ConversationID& conversationID);
    void messagesChanged();
    void contactsChanged();
    void directoryNamesChanged();
    void attachmentsChanged();
    void uploadsChanged();
    void identityChanged();
    void visibleConversationChanged();
    void applicationActiveChanged();
    void selectedConversationChanged();
    void bannerChanged();
    void highlightedMessageChanged();
    void historyAnchorChanged();
    void pendingHistoryHighlightChanged();
    void hasOlderMessagesChanged();
    void hasNewerMessagesChanged();
    void isLoadingMessagePageChanged();
    void chatNavigationRequestChanged();
    void attachmentMediaGalleryChanged();
    void externalPageURLChanged();
    void momentActivityUnreadCountChanged();
    void momentActivityDirectUnreadCountChanged();
    // Also when a moments preference changed: the reminder follows them too.
    void momentActivityBadgeCountChanged();
    void groupMembersChanged();
    void groupStateChanged();
    void goneAccountsChanged();
    void remoteTypingChanged();
    void askedForNotificationsChanged();
    void favoritesChanged();
    void favoriteQueryChanged();
    void applyingAccountSettingsChanged();
    void profileAssetRevisionChanged();

private:
    friend class MomentsModel;

    // Field assignment with the model's notification rules (AppModelState.cpp).
    void setPhase(Phase value);
    void setRestoredSessionOnLaunch(bool value);
    void setConnection(ChatConnectionState value);
    void setNetworkUnavailable(bool value);
    void setConversations(ConversationList value);
    void setMessages(MessageList value);
    void setMessages(MessageList value, MessageWindowJoin join);
    void setContacts(ContactMap value);
    void setAttachments(AttachmentMap value);
    void setUpload(const QString& key, std::optional<double> progress);
    void setIdentity(std::optional<LocalIdentity> value);
    void setHistoryAnchor(OptionalMessage value);
    void setPendingHistoryHighlight(OptionalMessageID value);
    void setHasOlderMessages(bool value);
    void setHasNewerMessages(bool value);
    void setIsLoadingMessagePage(bool value);
    void requestChatNavigation();
    void setMomentActivityUnreadCount(int value);
    void setMomentActivityDirectUnreadCount(int value);
    void setGroupMembers(std::vector<GroupMemberRecord> value);
    void setGroupState(OptionalGroupView value);
    void clearGroupView();
    // A membership operation: refreshed after success and failure alike, a failure shown unprefixed.
    QCoro::Task<bool> runGroupOperation(std::function<QCoro::Task<void>()> operation, ConversationID conversationID);
    void refreshListedGroup();
    // The shown group's epoch in the list, none when the selection is no listed group.
    std::optional<qint64> shownGroupEpoch() const;
    void followShownGroupEpoch(std::optional<qint64> epochBefore);
    // One refresh of the shown group's view and members.
    QCoro::Task<void> readGroupState(ConversationID conversationID);
    qint64 typingNow() const;
    bool isConnected() const;
    void enqueueTypingSend(const UserID& peer, bool active);
    QCoro::Task<void> runTypingSend(std::shared_ptr<TypingSend> previous, std::shared_ptr<TypingSend> send, UserID peer,
                                    bool active, qint64 requestedAt);
    void setAskedForNotifications(bool value);
    void showWarning(const QString& text) { setBanner(Banner::warning(text)); }
    void showSuccess(const QString& text) { setBanner(Banner::success(text)); }
    // Shows the gallery a load gives; when the load fails, `onFailure` runs instead (not when
    // the model went away meanwhile).
    QCoro::Task<void> presentMediaGallery(QCoro::Task<MediaGallerySelection> loading, std::function<void()> onFailure);
    void showDanger(const QString& text) { setBanner(Banner::danger(text)); }
    void renewConnectionGeneration() { m_connectionGeneration = QUuid::createUuid(); }

    struct FlagToggle {
        std::exception_ptr failure;
    };
    QCoro::Task<FlagToggle> toggleConversationFlag(ConversationID conversationID, bool pin);

    // Background work.
    // Runs the action after the delay on the model's clock, unless the task was cancelled.
    QCoro::Task<void> runAfter(TaskHandle task, std::chrono::milliseconds delay, std::function<void(AppModel&)> action);
    QCoro::Task<void> runConnectionAttempt(TaskHandle task, QUuid generation);
    // Tells the account's other devices of a friend added here; its failure is only logged.
    QCoro::Task<void> runFriendRecording(TaskHandle task, UserID peer);
    // The revoked screen leads to erasing this device's keys, so one "device removed" answer is
    // not taken as final: true only when a second login is refused the same way.
    static QCoro::Task<bool> revocationConfirmed(SessionEngine* session);
    // The engine stopped on a "device removed" answer: the revoked phase once confirmed, else a
    // new connection attempt.
    QCoro::Task<void> confirmSessionRevoked();
    QCoro::Task<void> runEventPump(TaskHandle task, std::shared_ptr<SessionEventStream> stream);
    QCoro::Task<void> runConversationPump(TaskHandle task);
    QCoro::Task<void> runMessagePump(TaskHandle task, ConversationID conversationID, QUuid generation,
                                     std::optional<MessageRecord> anchor, int preceding, int following, int latest);
    QCoro::Task<void> runAttachmentPump(TaskHandle task, ConversationID conversationID);
    QCoro::Task<void> runMessagePage(TaskHandle task, ConversationID conversationID, QUuid generation, bool older,
                                     MessageRecord edge);
    void showPendingHighlight();
    void makeCallCoordinator(const AppModelEnvironment& environment);
    void makeMemberNameLookup();
    void forgetDirectoryNames();
    QCoro::Task<void> dispatchSignaling(bool online);
    QCoro::Task<void> hangUpCall();
    // The hang-up while the connection is still there, waited for at most hangUpWaitMs.
    QCoro::Task<void> hangUpBeforeDisconnecting();
    QCoro::Task<void> handleCallSignal(CallSignal signal);
    // Forgets a call that has ended and republishes the coordinator's state.
    void forgetEndedCall();
    QCoro::Task<void> updateBadge();
    QCoro::Task<void> insertDirectConversation(ConversationID conversationID, UserID peer);
    QCoro::Task<void> sendProgress(QString key, qint64 done, qint64 total);
    void rememberGoneAccount(const std::exception_ptr& failure);
    QCoro::Task<std::optional<ConversationRecord>> sendingConversation(ConversationID conversationID);
    void installNotificationHandler();
    void installPreferencesObserver();
    QCoro::Task<bool> savePicture(QCoro::Task<void> saving, QString failurePrefix);
    void sendAccountSettingsChanges(const ModelPreferences& old, const ModelPreferences& current);
    QCoro::Task<void> runProfileAssetPump(TaskHandle task, QString folder);
    QCoro::Task<void> runAccountSettingsPump(TaskHandle task);
    void setApplyingAccountSettings(bool value);
    void cancelPumps();
    qint64 unreadSum() const;
    std::optional<ConversationRecord> findConversation(const ConversationID& conversationID) const;
    std::optional<ConversationID> selfConversationID() const;
    QString vaultFilePath(const QString& relativePath) const;
    QCoro::Task<void> runFavoritePump(TaskHandle task);
    QCoro::Task<void> runContactPump(TaskHandle task);
    enum class ContactsNotice { always, whenChanged };
    QCoro::Task<void> loadContacts(ContactsNotice notice);
    void setFavorites(FavoriteList value);

    // Fields, in the order the screens read them.
    Phase m_phase;
    bool m_restoredSessionOnLaunch = false;
    bool m_establishedSessionInProcess = false;
    ChatConnectionState m_connection = ChatConnectionState::idle();
    bool m_networkUnavailable = false;
    ConversationList m_conversations;
    MessageList m_messages;
    MessageWindowJoin m_messageWindowJoin;
    ContactMap m_contacts;
    quint64 m_contactReloadsStarted = 0;
    quint64 m_contactReloadShown = 0; // the latest started reload whose contacts are in place
    AttachmentMap m_attachments;
    UploadMap m_uploads;
    std::optional<LocalIdentity> m_identity;
    OptionalConversation m_visibleConversation;
    bool m_applicationActive = true;
    OptionalConversation m_selectedConversation;
    OptionalBanner m_banner;
    TaskHandle m_bannerExpiry;
    // Start-up, registration and session activation go on from step to step only while this is
    // not cancelled: termination and the model's end stop them, and nothing starts them again.
    TaskHandle m_startup = newTask();
    TaskHandle m_connectionAttempt;
    QUuid m_connectionGeneration = QUuid::createUuid();
    OptionalMessageID m_highlightedMessage;
    OptionalMessage m_historyAnchor;
    OptionalMessageID m_pendingHistoryHighlight;
    bool m_hasOlderMessages = false;
    bool m_hasNewerMessages = false;
    bool m_isLoadingMessagePage = false;
    QUuid m_messageWindowGeneration = QUuid::createUuid();
    int m_precedingMessageCount = 50;
    int m_followingMessageCount = 50;
    int m_latestMessageCount = 100;
    int m_chatNavigationRequest = 0;
    OptionalGallery m_attachmentMediaGallery;
    QUrl m_externalPageURL;
    int m_momentActivityUnreadCount = 0;
    int m_momentActivityDirectUnreadCount = 0;
    std::vector<GroupMemberRecord> m_groupMembers;
    OptionalGroupView m_groupState;
    quint64 m_groupRefreshGeneration = 0;
    int m_groupRefreshesRunning = 0;
    bool m_shownGroupEpochMoved = false; // while a refresh ran, which may have read the chain before
    OptionalConversation m_groupAwaitingListing; // created, selected, not yet in the list
    std::unique_ptr<TypingState> m_typing = std::make_unique<TypingState>();
    bool m_askedForNotifications = false;
    FavoriteList m_favorites;
    QString m_favoriteQuery;
    TaskHandle m_favoritePump;
    QString m_favoritesArchiveRoot;
    TaskHandle m_eventPump;
    TaskHandle m_conversationPump;
    TaskHandle m_messagePump;
    TaskHandle m_messagePage; // one page beyond the held window's edge
    TaskHandle m_attachmentPump;
    TaskHandle m_contactPump;
    TaskHandle m_profileAssetPump;
    TaskHandle m_accountSettingsPump;
    TaskHandle m_friendRecordings; // shared by the friends added since the last sign-out
    bool m_applyingAccountSettings = false;
    int m_profileAssetRevision = 0;

    // Engine objects and seams.
    QUrl m_serverURL;
    QString m_dataDirectory;
    QString m_keychainService;
    std::shared_ptr<SessionClock> m_clock;
    std::shared_ptr<PreferencesAccess> m_preferences;
    std::shared_ptr<DeviceAuthenticator> m_authenticator;
    // Stopped when the phase leaves locked: an unlock prompt still open no longer applies.
    std::stop_source m_unlockPrompts;
    std::shared_ptr<NotificationCenter> m_notifications;
    std::shared_ptr<CallCoordinator> m_calls; // shared with the call tasks that may outlive the model
    std::unique_ptr<EndedCallDismissal> m_endedCallDismissal;
    std::shared_ptr<FileOpener> m_fileOpener;
    std::shared_ptr<ProfileAvatarCache> m_avatarCache;
    std::function<void()> m_showMainWindow;
    std::function<void()> m_registerHotKey;
    NetworkPathMonitor* m_pathMonitor = nullptr;
    std::unique_ptr<APIClient> m_api;
    std::unique_ptr<ChatStore> m_store;
    std::unique_ptr<KeyStore> m_keys;
    std::unique_ptr<SearchModel> m_search;
    std::unique_ptr<AttachmentVault> m_vault;
    std::unique_ptr<SessionEngine> m_session;
    std::unique_ptr<DeviceLinkModel> m_deviceLink;
    std::unique_ptr<QSettings> m_ownSettings; // when the environment gives no settings store
    std::unique_ptr<MomentsModel> m_moments;
    std::unique_ptr<MemberNameLookup> m_memberNames;
    QHash<UserID, QString> m_directoryNames; // of members who are not contacts
    QSet<UserID> m_goneAccounts;
};

} // namespace tessarin

Q_DECLARE_METATYPE(tessarin::ChatConnectionState)
