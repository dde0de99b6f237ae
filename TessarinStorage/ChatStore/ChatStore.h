#pragma once

// The one object through which the system reaches its local database, "chat.db".
//
// Calling convention: every operation is a synchronous, blocking call that is safe from any
// thread. Reads run on one of up to five reader connections and see one committed snapshot;
// writes run one after another on the single writer, each as one transaction that commits
// when the operation returns and rolls back when it throws. Code on the main thread that
// must not block runs an operation through QtConcurrent::run and awaits the QFuture.
// observe* calls return at once with a ValueObservation that delivers its values on the
// calling thread (see Observation.h); closing the store ends every observation.
//
// A closed store makes every operation throw StoreError (locked) before it touches the
// database. SQLite errors pass to the caller unchanged as DatabaseError.
//
// Each family of operations lives in its own ChatStore<Family>.cpp.

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/AccountRecord.h"
#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"
#include "TessarinStorage/ChatStore/Records/ContactRecord.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"
#include "TessarinStorage/ChatStore/Records/GroupMemberRecord.h"
#include "TessarinStorage/ChatStore/Records/GroupOpRecord.h"
#include "TessarinStorage/ChatStore/Records/IncomingMessage.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"
#include "TessarinStorage/ChatStore/Records/OutboxRecord.h"
#include "TessarinStorage/ChatStore/Records/PeerDeviceRecord.h"
#include "TessarinStorage/ChatStore/Records/ReceiveChecks.h"
#include "TessarinStorage/ChatStore/StoreError.h"
#include "TessarinStorage/Social/FavoriteKind.h"
#include "TessarinStorage/Social/FavoriteRecord.h"
#include "TessarinStorage/Social/MomentActivityNotificationRecord.h"
#include "TessarinStorage/Social/MomentAttachmentRecord.h"
#include "TessarinStorage/Social/MomentCommentRecord.h"
#include "TessarinStorage/Social/MomentEpochKeyRecord.h"
#include "TessarinStorage/Social/MomentLikeRecord.h"
#include "TessarinStorage/Social/MomentPageKeys.h"
#include "TessarinStorage/Social/MomentPostRecord.h"
#include "TessarinStorage/Social/MomentStoreErrors.h"
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinStorage/Archive/HistoryArchiveProgress.h"
#include "TessarinStorage/Archive/HistoryStats.h"
#include "TessarinStorage/ChatStore/ContactNoteError.h"
#include "TessarinStorage/ChatStore/ContactPreferencesError.h"
#include "TessarinStorage/ChatStore/Records/ChatHistoryCategory.h"
#include "TessarinStorage/ChatStore/Records/ChatHistoryCursor.h"
#include "TessarinStorage/ChatStore/Records/ChatHistoryPlace.h"
#include "TessarinStorage/ChatStore/Records/ChatMessageWindow.h"
#include "TessarinStorage/ChatStore/Records/MessageReminderRecord.h"
#include "TessarinStorage/ChatStore/Records/ContactPreferences.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"
#include "TessarinStorage/ChatStore/Records/ProfileAssetRecord.h"
#include "TessarinStorage/ChatStore/Records/SyncItemState.h"
#include "TessarinStorage/Database/Observation.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessarin {

class Connection;
class DatabasePool;
class Migrator;

class ChatStore {
public:
    using StoreError = tessarin::StoreError;

    struct Counts {
        qint64 conversations = 0;
        qint64 messages = 0;
        qint64 contacts = 0;
        qint64 pendingOutbox = 0;
        qint64 totalUnread = 0;
        friend bool operator==(const Counts&, const Counts&) = default;
    };

    // Files and blobs that rows still name; the attachment vault sweep keeps them.
    struct ReferencedFiles {
        QSet<QString> paths;
        QSet<QString> blobIDs; // 32 lower-case hexadecimal characters each
    };

    // The result of pinning a contact's identity keys.
    struct PinOutcome {
        enum class Kind { identityChanged, pinnedFirstTime, unchanged };
        Kind kind = Kind::unchanged;
        QByteArray previous; // the signing key pinned before; identityChanged only

        static PinOutcome identityChanged(QByteArray previous) { return {Kind::identityChanged, std::move(previous)}; }
        static PinOutcome pinnedFirstTime() { return {Kind::pinnedFirstTime, {}}; }
        static PinOutcome unchanged() { return {Kind::unchanged, {}}; }
        friend bool operator==(const PinOutcome&, const PinOutcome&) = default;
    };

    // ---- Lifecycle and database encryption -------------------------------------------

    // A closed store for the database at `path`; touches no file.
    explicit ChatStore(QString path);
    ~ChatStore();
    ChatStore(const ChatStore&) = delete;
    ChatStore& operator=(const ChatStore&) = delete;

    const QString& path() const;

    // Opens with the 64-hex-character key, converting a plaintext file first and applying
    // the migrations the file lacks. Throws wrongKey, migrationFailed, migration and file errors;
    // on failure the store is closed.
    void open(const QString& keyHex);
    // Empties the slot; operations already running finish on the pool they hold.
    void close();
    // Interrupts running statements and closes every connection (before the process quits),
    // also those of pools that close() or open() let go of and work in flight still holds.
    void closeConnections();
    bool isOpen() const;
    bool databaseFileExists() const;
    // Closes, then removes the database file and its "-wal" and "-shm" companions.
    void deleteDatabaseFiles();
    // A new open store with a random key in a new folder under the temporary directory.
    static std::unique_ptr<ChatStore> makeTemporary();
    // Messages are indexed for short searches in the background, in small write transactions:
    // those a file held when it gained the index after open, and new ones shortly after they are
    // stored. Short searches scan the messages not indexed yet. True when none is left.
    bool isShortTextSearchIndexed() const;
    // Blocks until every message committed before the call is indexed (or the indexing failed or
    // was stopped by a close).
    void waitForShortTextIndexing();
    // Moment posts reach the full-text index in the background too, once posts have not been
    // written for a moment; searches look through the posts still waiting. Blocks until every post
    // committed before the call is indexed (or the indexing failed or was stopped by a close).
    void waitForMomentPostIndexing();

    // Whether the file starts with the plaintext SQLite header.
    static bool isPlaintextDatabase(const QString& path);
    // Replaces the plaintext database at `path` with an encrypted copy under `keyHex`.
    static void migratePlaintextToEncrypted(const QString& path, const QString& keyHex);
    // The named schema migrations, in order.
    static Migrator migrator();

    ReferencedFiles referencedFiles() const;
    void saveAccount(const AccountRecord& account);
    std::optional<AccountRecord> loadAccount() const;
    // Empties the chat tables; favorites, moments, profile assets and sync state stay.
    void clearChatData();
    Counts counts() const;

    // ---- Contacts and peer devices ---------------------------------------------------

    PinOutcome pinContactIdentity(const UserID& userID, const QString& username, const QByteArray& ikSigPub,
                                  const QByteArray& ikDhPub, std::optional<qint64> dirVersion,
                                  const std::optional<QByteArray>& dirHead, const QDateTime& at);
    // Marks the contact verified only while its pinned keys are still `ikSigPub` and `ikDhPub`,
    // the ones the user compared; false when they changed or there is no such contact.
    bool markContactVerified(const UserID& userID, const QByteArray& ikSigPub, const QByteArray& ikDhPub,
                             const QDateTime& at);
    void acknowledgeIdentityChange(const UserID& userID);
    std::optional<ContactRecord> fetchContact(const UserID& userID) const;
    // Ordered by user name, byte by byte.
    std::vector<ContactRecord> fetchContacts() const;
    // Yields at once and again after commits that wrote the contacts, at most one value waiting
    // however many arrive. The value carries nothing: the follower fetches the contacts itself.
    std::unique_ptr<ValueObservation<bool>> observeContactWrites() const;
    void replacePeerDevices(const UserID& userID, const std::vector<PeerDeviceRecord>& devices);
    std::vector<PeerDeviceRecord> fetchPeerDevices(const UserID& userID) const;
    // Moves on once a commit that may have changed a contact's keys or a user's listed devices
    // has ended (pinning, device lists, emptying the tables, opening a file). A read of them made
    // after taking the value is still current while the value stays the same. Safe on any thread.
    std::uint64_t peerKeysGeneration() const { return m_peerKeysGeneration.load(); }

    // ---- Conversations ---------------------------------------------------------------

    void saveConversation(const ConversationRecord& record);
    void setConversationPeer(const ConversationID& convID, const std::optional<UserID>& peerUserID);
    std::optional<ConversationRecord> fetchConversation(const ConversationID& convID) const;
    // Pinned first, then newest activity first.
    std::vector<ConversationRecord> fetchConversations() const;
    std::unique_ptr<ValueObservation<std::vector<ConversationRecord>>> observeConversations() const;
    void setConversationPinned(const ConversationID& convID, bool pinned);
    void setConversationMuted(const ConversationID& convID, bool muted);
    // An empty draft is stored as none.
    void setConversationDraft(const ConversationID& convID, const std::optional<QString>& draft);
    // Zeroes the unread count; the watermark only moves forward.
    void markConversationRead(const ConversationID& convID, qint64 throughEnvID);

    // ---- Messages and outbox ---------------------------------------------------------

    // Stores or updates the message and moves its conversation's activity, preview and
    // unread count. Returns false, writing nothing, when the conversation was cleared through
    // the message's envelope id.
    bool storeMessage(const MessageRecord& record, bool incrementUnread, const std::optional<QString>& preview);
    // Stores received messages with their conversations (see IncomingMessage) in one
    // transaction, one outcome per message in order; `cleared` and `duplicate` wrote nothing.
    // When the transaction fails, each message is tried in a transaction of its own, so only
    // the messages that cannot be stored fail.
    std::vector<IncomingMessage::Outcome> insertIncomingMessages(const std::vector<IncomingMessage>& messages);
    // What receiving one envelope asks of the store, read together (see ReceiveChecks).
    ReceiveChecks fetchReceiveChecks(const UserID& sender, const DeviceID& senderDevice, const MessageID& messageID,
                                     const ConversationID& conversationID, qint64 envelopeID) const;
    // Creates the conversation when it is missing; a direct one whose peer differs gets `peer`.
    void ensureConversation(const ConversationID& convID, ConversationKind kind, const std::optional<UserID>& peer,
                            qint64 now);
    // Newest first; with `before`, only messages sent strictly earlier.
    std::vector<MessageRecord> fetchMessagesBefore(const ConversationID& convID, std::optional<qint64> before,
                                                   int limit) const;
    // The newest `limit` messages, oldest first.
    std::unique_ptr<ValueObservation<std::vector<MessageRecord>>> observeLatestMessages(const ConversationID& convID,
                                                                                       int limit) const;
    std::optional<MessageRecord> fetchMessage(const MessageID& msgID) const;
    void markMessageSent(const MessageID& msgID, qint64 envID);
    // Never downgrades a sent or delivered message.
    void markMessageFailed(const MessageID& msgID);
    void recallMessage(const MessageID& msgID);
    // Newest first; recalled messages are never found. Blank queries touch no database.
    std::vector<MessageRecord> searchMessages(const QString& query, int limit) const;
    void saveOutbox(const OutboxRecord& record);
    // Oldest first.
    std::vector<OutboxRecord> fetchOutbox(int limit) const;
    void deleteOutbox(const MessageID& msgID);
    void recordSendFailure(const MessageID& msgID, const QString& error, const QDateTime& at);

    // ---- Attachments and groups ------------------------------------------------------

    void saveAttachment(const AttachmentRecord& record);
    std::optional<AttachmentRecord> fetchAttachment(const BlobID& blobID) const;
    std::optional<BlobID> attachmentBlobID(const QString& localPath) const;
    void setAttachmentThumbPath(const BlobID& blobID, const QString& thumbPath, const QDateTime& at);
    // Ordered by position in the message.
    std::vector<AttachmentRecord> fetchMessageAttachments(const MessageID& msgID) const;
    // In sending order: up to `limit` images and videos of the conversation's messages that are
    // not recalled before the anchor, the anchor, up to `limit` after it. Empty when the anchor or
    // its message is missing, elsewhere or recalled (ChatStoreMediaAttachments.cpp).
    std::vector<AttachmentRecord> mediaAttachments(const ConversationID& convID, const BlobID& anchor, int limit) const;
    std::unique_ptr<ValueObservation<QHash<BlobID, AttachmentRecord>>>
    observeConversationAttachments(const ConversationID& convID) const;
    std::vector<AttachmentRecord> fetchRetryableAttachments(int limit) const;
    // The next pending attachments the download pump should fetch, least recently touched first;
    // failed ones are left to a manual retry.
    std::vector<AttachmentRecord> fetchPendingTransfers(bool automaticFileDownloads,
                                                        std::optional<qint64> automaticFileMaximumBytes,
                                                        bool automaticViewedDownloads, int limit) const;
    // An absent path keeps the stored one; an absent error clears the stored one.
    void setAttachmentState(const BlobID& blobID, AttachmentState state, const std::optional<QString>& localPath,
                            const std::optional<QString>& error, const QDateTime& at);
    void replaceGroupMembers(const ConversationID& convID, const std::vector<GroupMemberRecord>& members);
    std::vector<GroupMemberRecord> fetchActiveGroupMembers(const ConversationID& convID) const;
    void saveGroupOp(const GroupOpRecord& record);
    // Ordered by epoch.
    std::vector<GroupOpRecord> fetchGroupOps(const ConversationID& convID) const;

    // ---- Store access and local data wipe (ChatStoreLocalData.cpp) -------------------

    // Whether any conversation, contact or favorite is stored.
    bool hasLocalContent() const;
    // The blob ids favorites hold, as 32 lower-case hexadecimal characters.
    QSet<QString> favoriteBlobHexIDs() const;
    // The favorites' own files and the downloaded copies of attachments whose blob a favorite holds.
    QSet<QString> favoriteFilePaths() const;
    // Empties every content table in one transaction; the account row stays.
    void wipeAllContent();
    void deleteAccount();

    // ---- Sync item state (ChatStoreSyncItems.cpp) ------------------------------------

    std::optional<SyncItemState> syncItemState(Proto::SyncDomain domain, const SyncItemID& itemID) const;
    std::unique_ptr<ValueObservation<std::optional<SyncItemState>>> observeSyncItemState(Proto::SyncDomain domain,
                                                                                          const SyncItemID& itemID) const;
    // A local change: the revision goes up by one and the item becomes dirty. A contact payload is
    // merged key by key into the stored object; a favorite payload with "deleted" true removes the favorite.
    SyncItemState stageSyncChange(Proto::SyncDomain domain, const SyncItemID& itemID, const QByteArray& payload,
                                  qint64 updatedAt);
    // Cleans the item only while it still has the pushed revision.
    void markSyncItemPushed(Proto::SyncDomain domain, const SyncItemID& itemID, qint64 rev, qint64 updatedAt);
    // Stores a pulled item when it is newer than the local one; returns whether it did. A
    // deferred item waits for the deferred replay until it is marked applied, so a process that
    // ends between storing and applying it still applies it later.
    bool applyRemoteSyncItem(Proto::SyncDomain domain, const SyncItemID& itemID, qint64 rev,
                             const std::optional<QByteArray>& payload, qint64 updatedAt, bool deferred = false);
    // As applyRemoteSyncItem for each item in turn (its domain, id, revision, payload, time and
    // deferred flag; never dirty), in one transaction.
    std::vector<bool> applyRemoteSyncItems(const std::vector<SyncItemState>& items);
    std::vector<SyncItemID> syncItemIDs(Proto::SyncDomain domain) const;
    // Oldest change first, at most `limit`.
    std::vector<SyncItemState> dirtySyncItems(int limit) const;
    std::vector<SyncItemState> deferredSyncItems(int limit) const;
    void setSyncItemDeferred(bool deferred, Proto::SyncDomain domain, const SyncItemID& itemID);
    // As setSyncItemDeferred for each item, in one transaction.
    void setSyncItemsDeferred(bool deferred, const std::vector<std::pair<Proto::SyncDomain, SyncItemID>>& items);
    qint64 syncCursor() const;
    // Never moves the cursor backwards.
    void advanceSyncCursor(qint64 since);

    // ---- Attachment viewed-state sync and control outbox (ChatStoreAttachmentViews.cpp)

    void markAttachmentViewed(const BlobID& blobID);
    // Applies a viewed-state report of an own device once; false when its id was seen before.
    bool recordViewedElsewhere(const MessageID& messageID, const std::vector<BlobID>& blobIDs, bool requestViewed);
    // Blob ids still to announce, in id order; the limit is clamped to 0...100.
    std::vector<BlobID> pendingViewedAnnouncements(int limit) const;
    void markViewedAnnounced(const std::vector<BlobID>& blobIDs);
    bool isViewedElsewhere(const BlobID& blobID) const;
    void enqueueControlMessage(const OutboxRecord& entry);
    // Oldest first.
    std::vector<OutboxRecord> controlOutboxEntries() const;
    void removeControlMessage(const MessageID& messageID);

    // ---- Contact preferences and notes (ChatStoreContactPreferences.cpp) -------------

    using ContactPreferencesError = tessarin::ContactPreferencesError;
    using ContactNoteError = tessarin::ContactNoteError;
    // Throws ContactPreferencesError (contactNotFound) for an unknown contact.
    ContactPreferences contactPreferences(const UserID& userID) const;
    // Yields nothing while the contact is unknown.
    std::unique_ptr<ValueObservation<std::optional<ContactPreferences>>>
    observeContactPreferences(const UserID& userID) const;
    // Contacts without preferences are not listed.
    std::unique_ptr<ValueObservation<std::vector<ContactPreferences>>> observeAllContactPreferences() const;
    // Trims the note (blank stores none) and the tags, drops empty and repeated tags, checks the
    // limits before touching the store, and keeps the star.
    void updateContactNoteAndTags(const UserID& userID, const std::optional<QString>& note, const QStringList& tags);
    void setContactStarred(bool starred, const UserID& userID);
    // Stores the note as given; throws ContactNoteError for an unknown contact.
    void setContactNote(const UserID& userID, const std::optional<QString>& note);

    // ---- Read watermarks, clearing and deletion (ChatStoreClearing.cpp) --------------

    // Removes all messages, attachment rows and queued envelopes; conversations stay, with their
    // watermarks raised to the highest envelope id they held.
    void clearAllConversations();
    void clearConversation(const ConversationID& convID);
    // Deletes the messages with their attachment rows and queued envelopes and recomputes the
    // previews of their conversations. An empty list touches nothing.
    void deleteMessages(const std::vector<MessageID>& messageIDs);
    // Whether the envelope lies at or below the conversation's clear watermark.
    bool isEnvelopeCleared(const ConversationID& conversationID, qint64 envelopeID) const;

    // ---- Device names (ChatStoreDeviceNames.cpp) -------------------------------------

    // Trims and cuts the name to 64 characters and stores it; a blank name removes it. Returns the
    // stored name, or nothing when it was removed.
    std::optional<QString> setDeviceName(const QString& name, const DeviceID& deviceID, qint64 updatedAt);
    std::optional<QString> deviceName(const DeviceID& deviceID) const;
    QHash<DeviceID, QString> deviceNames() const;
    std::unique_ptr<ValueObservation<QHash<DeviceID, QString>>> observeDeviceNames() const;

    // ---- Group notices (ChatStoreGroupNotices.cpp) -----------------------------------

    // Stores the notice as a local message with an id derived from the group and the epoch;
    // false, changing nothing, when that message exists already.
    bool insertLocalGroupNotice(const GroupNotice& notice, const ConversationID& convID, qint64 at);

    // ---- History browsing (ChatStoreHistory.cpp) -------------------------------------

    // Newest first, before the cursor; recalled messages never appear. The query matches the body or
    // an attachment name literally (no wildcards); the limit is clamped to 1...500.
    std::vector<MessageRecord> fetchHistoryPage(const ConversationID& conversationID, const QString& query,
                                                ChatHistoryCategory category, std::optional<qint64> from,
                                                std::optional<qint64> to, const std::optional<ChatHistoryCursor>& before,
                                                int limit) const;
    // The newest `limit` messages, or `before` and `after` messages around the anchor position.
    std::unique_ptr<ValueObservation<ChatMessageWindow>>
    observeMessageWindow(const ConversationID& conversationID, const std::optional<ChatHistoryCursor>& anchor,
                         int before, int after, int limit) const;
    // Up to `limit` messages right beyond `edge` (older or newer), oldest first, recalled ones
    // included as in the window: the next page of a window held elsewhere.
    std::vector<MessageRecord> fetchMessagesBeyond(const ConversationID& conversationID, const ChatHistoryCursor& edge,
                                                   bool older, int limit) const;
    // Every stored message of every conversation.
    qint64 messageCount() const;
    // How many of the conversation's messages lie before `first` and after `last`.
    ChatHistoryPlace historyPlace(const ConversationID& conversationID, const ChatHistoryCursor& first,
                                  const ChatHistoryCursor& last) const;
    // The message at `position` (0: the oldest) in the conversation's order; none past the end.
    std::optional<MessageRecord> messageAtPosition(const ConversationID& conversationID, qint64 position) const;
    // Up to `limit` (0...200) images and videos on each side of the anchor attachment, oldest first.
    std::vector<AttachmentRecord> mediaGalleryAttachments(const ConversationID& conversationID, const BlobID& around,
                                                          int limit) const;
    std::unique_ptr<ValueObservation<std::vector<MessageRecord>>> observeMessagesAround(const MessageRecord& message,
                                                                                       int limit) const;

    // ---- Message reminders (ChatStoreMessageReminders.cpp) ---------------------------

    // Replaces the reminder of the same identifier.
    void saveMessageReminder(const MessageReminderRecord& reminder);
    // Earliest due first.
    std::vector<MessageReminderRecord> fetchMessageReminders() const;
    void deleteMessageReminder(const QString& identifier);
    void deleteMessageReminders();

    // ---- Message state transitions (ChatStoreMessageStates.cpp) ----------------------

    // Stores a new pending outgoing message and moves its conversation's activity and preview.
    // Throws FileNotFoundError when the conversation is not stored.
    void insertOutgoingMessage(const MessageRecord& message, const QString& preview);
    // Queues the sealed envelope and makes the message pending. Throws OperationCancelled when the
    // message is gone, incoming, of another conversation or recalled.
    void enqueueOutbox(const OutboxRecord& entry);
    std::optional<OutboxRecord> outboxEntry(const MessageID& messageID) const;
    // Only a failed message goes back to pending.
    void resetFailedMessage(const MessageID& messageID);
    // Fails outgoing pending messages that have nothing queued.
    void failStalePendingMessages();

    // ---- Profile assets (ChatStoreProfileAssets.cpp) ---------------------------------

    std::optional<ProfileAssetRecord> fetchProfileAsset(const UserID& userID, ProfileAssetRecord::Kind kind) const;
    // Announced images without a local copy, most recently changed first.
    std::vector<ProfileAssetRecord> fetchProfileAssetsToDownload(int limit) const;
    std::unique_ptr<ValueObservation<std::vector<ProfileAssetRecord>>> observeProfileAssets() const;
    // Stores a received asset when it is newer than the stored one; returns what was stored.
    std::optional<ProfileAssetRecord> applyProfileAsset(const ProfileAssetRecord& record);
    // Sets the local copy unless the image changed while it downloaded.
    void setProfileAssetLocalPath(const UserID& userID, ProfileAssetRecord::Kind kind,
                                  const std::optional<BlobID>& blobID, const QString& localPath);
    // Stores the user's own asset, retiring the blob it replaces; returns the blob retired before.
    std::optional<BlobID> saveOwnProfileAsset(const ProfileAssetRecord& record);
    void clearRetiredProfileBlob(const UserID& userID, ProfileAssetRecord::Kind kind,
                                 const std::optional<BlobID>& blobID);

    // ---- Chat-history archive (ChatStoreArchive.cpp) ---------------------------------

    // The archive's database steps; HistoryArchive wraps them in the file format. The export walks
    // the tables in one read, appending one JSON line per row to `body`; the import applies the
    // lines of a decompressed body in one write transaction.
    HistoryStats writeArchiveBody(qint64 cutOff, bool includeFavorites, QByteArray& body,
                                  const HistoryArchive::Progress& progress, std::stop_token stop) const;
    HistoryStats applyArchiveBody(const QByteArray& body, const HistoryArchive::Progress& progress,
                                  std::stop_token stop);

    // ---- Favorites (ChatStoreFavorites.cpp) ------------------------------------------

    // A server copy of a deleted favorite that still has to be deleted on the server.
    struct FavoriteBlobDeletion {
        SyncItemID favID;
        BlobID blobID;
        friend bool operator==(const FavoriteBlobDeletion&, const FavoriteBlobDeletion&) = default;
    };

    // Saves the favorite. While the record names the same server copy as the stored row (pins
    // equal as JSON), the stored pin bytes and, unless the record brings one, the local path stay.
    void upsertFavorite(FavoriteRecord record);
    // A new row; an existing favorite of the same id makes it throw the constraint error.
    void insertFavorite(const FavoriteRecord& record);
    std::optional<FavoriteRecord> fetchFavorite(const SyncItemID& favID) const;
    // Newest first; with a kind, only favorites of that kind.
    std::vector<FavoriteRecord> fetchFavorites(std::optional<FavoriteKind> kind, int limit) const;
    // Every favorite, newest first, again after each committed change to them.
    std::unique_ptr<ValueObservation<std::vector<FavoriteRecord>>> observeFavorites() const;
    // Deletes the favorite and queues the server copy its pin names for deletion.
    void deleteFavorite(const SyncItemID& favID);
    // deleteFavorite inside a write transaction the caller already holds.
    static void removeFavoriteForSync(Connection& db, const SyncItemID& favID);
    // Records where a downloaded copy lies, only while the favorite still has exactly `pin`.
    bool setFavoriteLocalPath(const SyncItemID& favID, const QString& localPath, const QByteArray& pin);
    std::vector<FavoriteBlobDeletion> pendingFavoriteBlobDeletions() const;
    void removeFavoriteBlobDeletion(const SyncItemID& favID, const BlobID& blobID);
    // Title or body contains the text; newest first. Blank queries touch no database.
    std::vector<FavoriteRecord> searchFavorites(const QString& query, int limit) const;
    // Tags joined with "," as given; also moves updatedAt to now.
    void setFavoriteTags(const SyncItemID& favID, const QStringList& tags);

    // ---- Moments (ChatStoreMoments*.cpp) ---------------------------------------------

    using MomentFeedError = tessarin::MomentFeedError;
    using MomentActivityError = tessarin::MomentActivityError;
    using MomentCommentCacheError = tessarin::MomentCommentCacheError;
    using MomentLikeSnapshotError = tessarin::MomentLikeSnapshotError;

    struct MomentInteractionCounts {
        qint64 likes = 0;
        qint64 comments = 0;
        friend bool operator==(const MomentInteractionCounts&, const MomentInteractionCounts&) = default;
    };

    // Feed state (ChatStoreMomentFeed.cpp). Posts stored before tracking starts never count as new.
    void initializeMomentFeed(qint64 now);
    // Tracks verified posts not yet tracked; throws MomentFeedError before initialisation.
    void refreshMomentFeed(const UserID& me);
    // The newest unviewed verified post by somebody else since tracking started.
    std::optional<MomentPostRecord> fetchLatestUnviewedMomentPost(const UserID& me) const;
    void markMomentPostsViewed(const std::vector<PostID>& postIDs);

    // Activity events (ChatStoreMomentActivity.cpp): comments and likes that concern the user.
    void initializeMomentActivity(qint64 now);
    // Adds events for new interactions and withdraws stale ones; throws MomentActivityError
    // before initialisation.
    void refreshMomentActivity(const UserID& me);
    // Notifiable events, unread first, newest first, at most 100.
    std::vector<MomentActivityNotificationRecord> fetchMomentActivity() const;
    qint64 countUnreadMomentActivity() const;
    // Unread events on the user's own posts or answering the user's comments.
    qint64 countDirectUnreadMomentActivity(const UserID& me) const;
    void markMomentPostActivityRead(const PostID& postID);
    void markAllMomentActivityRead();

    // Lookups, media and the comment cache (ChatStoreMomentMedia.cpp).
    // Verified posts the user wrote, commented on or liked, in feed order.
    std::vector<PostID> fetchInvolvedMomentPostIDs(const UserID& me) const;
    // 1 for the newest stored post; none when the post is not stored.
    std::optional<qint64> fetchMomentPostFeedPosition(const PostID& postID) const;
    // Saving a medium again for the same post keeps its local file and download state.
    void saveMomentAttachment(MomentAttachmentRecord record);
    std::vector<MomentAttachmentRecord> fetchMomentAttachments(const PostID& postID) const;
    std::optional<MomentAttachmentRecord> fetchMomentAttachment(const BlobID& blobID) const;
    // Media not yet fetched, being fetched or failed.
    std::vector<MomentAttachmentRecord> fetchMomentAttachmentsToDownload(int limit) const;
    std::vector<MomentAttachmentRecord> fetchAllMomentAttachments() const;
    // An absent path keeps the stored one.
    void updateMomentAttachmentState(const BlobID& blobID, qint64 state, const std::optional<QString>& localPath);
    void deleteMomentComment(const CommentID& commentID, const PostID& postID);
    // Deletes the post's comments that were asked about and are no longer on the server;
    // throws MomentCommentCacheError when `existing` names comments outside `requested`.
    void reconcileMomentComments(const PostID& postID, const std::vector<CommentID>& requested,
                                 const std::vector<CommentID>& existing);

    // Posts, comments and likes (ChatStoreMomentPosts.cpp).
    void saveMomentPost(const MomentPostRecord& post);
    std::optional<MomentPostRecord> fetchMomentPost(const PostID& postID) const;
    // Feed order; with `before`, only posts strictly after it in that order.
    std::vector<MomentPostRecord> fetchMomentPosts(int limit, const std::optional<MomentPostRecord>& before,
                                                   const std::optional<UserID>& author) const;
    std::unique_ptr<ValueObservation<std::vector<MomentPostRecord>>> observeMomentPosts() const;
    // Its media, comments, likes, activity events and feed state go with it.
    void removeMomentPost(const PostID& postID);
    void saveMomentComment(const MomentCommentRecord& comment);
    // Oldest first.
    std::vector<MomentCommentRecord> fetchMomentComments(const PostID& postID) const;
    void markMomentCommentAttested(const CommentID& commentID);
    void saveMomentLike(const MomentLikeRecord& like);
    void removeMomentLike(const PostID& postID, const UserID& likerUserID);
    // Oldest first.
    std::vector<MomentLikeRecord> fetchMomentLikes(const PostID& postID) const;
    // Makes the post's stored likes equal to a verified snapshot, rewriting only what differs;
    // throws MomentLikeSnapshotError for a like of another post or a liker twice.
    void replaceMomentLikes(const PostID& postID, const std::vector<MomentLikeRecord>& likes);
    MomentInteractionCounts countMomentInteractions(const PostID& postID) const;
    // A fetched page of posts with their media in one transaction, as saveMomentPost and
    // saveMomentAttachment store them one by one.
    void saveMomentPostPage(const std::vector<MomentPostRecord>& posts,
                            const std::vector<MomentAttachmentRecord>& attachments);
    // The media, comments and likes of the `limit` newest posts, grouped by post and in each
    // post's order (ChatStoreMomentFeedPage.cpp).
    std::vector<MomentAttachmentRecord> fetchMomentFeedAttachments(int limit) const;
    std::vector<MomentCommentRecord> fetchMomentFeedComments(int limit) const;
    std::vector<MomentLikeRecord> fetchMomentFeedLikes(int limit) const;

    // Epoch keys and key grants (ChatStoreMomentKeys.cpp). No key is ever deleted.
    // Replaces a stored key of the same owner and epoch.
    void saveMomentEpochKey(const MomentEpochKeyRecord& key);
    // Throws the database's constraint error when the owner's epoch is already stored.
    void insertMomentEpochKey(const MomentEpochKeyRecord& key);
    // Never replaces a stored key; a key of the wrong length is skipped silently.
    void insertMomentEpochKeyIfAbsent(const MomentEpochKeyRecord& key);
    std::optional<MomentEpochKeyRecord> fetchMomentEpochKey(const UserID& ownerUserID, qint64 epochID) const;
    // Greatest epoch first.
    std::vector<MomentEpochKeyRecord> fetchMomentEpochKeys(const UserID& ownerUserID) const;
    // The key of the owner's highest epoch.
    std::optional<MomentEpochKeyRecord> fetchCurrentMomentEpochKey(const UserID& ownerUserID) const;
    // The contacts and epoch keys of a feed page's (author, epoch) pairs in one read, as
    // fetchContact and fetchMomentEpochKey give them one by one; repeated pairs are read once.
    MomentPageKeys fetchMomentPageKeys(const std::vector<std::pair<UserID, qint64>>& authorEpochs) const;
    // Equal to a page's `generation` while no contact or epoch key was written since its read.
    MomentKeysGeneration momentKeysGeneration() const;
    // The recipient must be a stored contact; grants go with the contact.
    void recordMomentKeyGrant(const UserID& ownerUserID, qint64 epochID, const UserID& recipientUserID);
    bool hasMomentKeyGrant(const UserID& ownerUserID, qint64 epochID, const UserID& recipientUserID) const;

    // Post search (ChatStoreMomentSearch.cpp): the text as typed, quotes and wildcards literal;
    // newest first. Blank queries touch no database.
    std::vector<MomentPostRecord> searchMomentPosts(const QString& query, int limit) const;

private:
    // The pool access rule: the pool the slot holds, or StoreError::locked().
    std::shared_ptr<DatabasePool> withPool() const;
    // The pool with the count of pools the store opened up to it.
    std::pair<std::shared_ptr<DatabasePool>, quint64> withPoolAndOpening() const;
    // One read / one write transaction on the current pool (defined in ChatStoreAccess.h).
    template <typename Work>
    auto read(Work&& work) const;
    template <typename Work>
    auto write(Work&& work) const;
    // A value observation of `query` over `tables` on the current pool.
    template <typename T, typename Query>
    std::unique_ptr<ValueObservation<T>> observe(std::set<std::string> tables, Query query,
                                                 ObservationPace pace = ObservationPace::everyCommit) const;

    struct Private;
    std::unique_ptr<Private> d;
    std::atomic<std::uint64_t> m_peerKeysGeneration = 0;
};

} // namespace tessarin
