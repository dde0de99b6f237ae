#pragma once

#include "TessarinCore/Connection/ChatConnection.h"
#include "TessarinCore/Connection/Wakeup.h"
#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Envelope.h"
#include "TessarinCore/Protocol/Frame.h"
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Session/CallSignal.h"
#include "TessarinKit/Session/LocalIdentity.h"
#include "TessarinKit/Session/SessionClock.h"
#include "TessarinKit/Session/SessionError.h"
#include "TessarinKit/Session/SessionEvent.h"
#include "TessarinKit/Session/SessionEventStream.h"
#include "TessarinKit/Session/VerifiedPeer.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/Records/ConversationKind.h"
#include "TessarinStorage/ChatStore/Records/GroupMemberRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <stop_token>
#include <vector>

class QThreadPool;

namespace tessarin {

class APIClient;
class AttachmentService;
class CallSignalling;
class GroupService;
class LocalDataService;
class DeviceLinkService;
class AccountSyncService;
class FavoriteSyncService;
class ProfileService;
class ChatStore;
class KeyStore;
class MomentsEngine;
struct ContactRecord;
struct DirectoryDTO;
class AheadOpenings;
struct OpenedEnvelope;
struct ReceiveBatch;

// The per-account session engine: registers or restores the account, logs in, supervises the
// chat connection, verifies peers, seals and fans out every message, keeps the outbox, runs the
// receive pipeline and rotates the signed prekey. Lives on the main thread; its operations are
// tasks whose awaits are the only interleaving points. Background tasks are owned through stop
// sources, hold the session through a QPointer and stop on shutdown.
class ChatSession : public QObject {
    Q_OBJECT
public:
    using Event = SessionEvent;
    using SessionError = tessarin::SessionError;
    using RecallError = tessarin::RecallError;

    // Options of the core send; the defaults are a persistent message without push preview.
    struct SendOptions {
        std::optional<UserID> peer; // none: a group conversation
        Proto::MessageClass messageClass = Proto::MessageClass::persistent;
        bool push = false;
        QList<std::pair<Proto::TLVType, QByteArray>> extensions;
        std::optional<MessageRecord> existing; // an outgoing message sent again under its own id
        bool liveOnly = false;
        std::optional<QString> pushText;
    };

    ChatSession(APIClient& api, ChatStore& store, KeyStore& keys, AttachmentVault vault, Proto::Platform platform,
                std::shared_ptr<SessionClock> clock = std::make_shared<SystemClock>(), QObject* parent = nullptr);
    ~ChatSession() override;

    // State, events and settings.
    std::shared_ptr<SessionEventStream> events();
    std::optional<LocalIdentity> currentIdentity() const { return m_identity; }
    void setAutomaticDownloads(bool files, std::optional<qint64> maximumBytes, bool viewed);
    void setSendsOriginalImages(bool original) { m_sendsOriginalImages = original; }
    bool sendsOriginalImages() const { return m_sendsOriginalImages; }
    bool automaticFileDownloads() const { return m_automaticFileDownloads; }
    std::optional<qint64> automaticFileMaximumBytes() const { return m_automaticFileMaximumBytes; }
    bool automaticViewedDownloads() const { return m_automaticViewedDownloads; }
    const AttachmentVault& vault() const { return m_vault; }

    // Messaging services, owned by the session.
    AttachmentService& attachments();
    CallSignalling& calls();
    GroupService& groups();
    // Account services, owned by the session.
    LocalDataService& localData();
    DeviceLinkService& deviceLink();
    AccountSyncService& accountSync();
    FavoriteSyncService& favorites();
    ProfileService& profile();
    // After a failed REST call: true once a fresh login succeeded because the token had expired
    // (not for a revoked device), so the caller makes the call once more; false to give up.
    // The directory lookups and every REST call of the services follow this rule.
    QCoro::Task<bool> reloginIfExpired(std::exception_ptr failure);

    // Registration, restore and login.
    QCoro::Task<void> registerAccount(QString inviteCode, QString username, QUrl serverURL);
    QCoro::Task<bool> restore();
    QCoro::Task<void> login();

    // The chat connection.
    QCoro::Task<void> connect();
    QCoro::Task<void> reconnectNow();
    QCoro::Task<void> disconnect();
    QCoro::Task<void> shutdown();
    bool hasConnection() const { return m_connection != nullptr; }
    // Resumes once the server has accepted every stored message written so far on the current
    // connection, or that connection is gone. Written is not sent: what the socket still holds
    // goes with it when it closes.
    QCoro::Task<void> untilWrittenAccepted();
    // Background work (connection events, prekey checks, repair, re-login, and store work on a
    // worker) still running. The engine and its store must outlive it: after shutdown(), wait
    // until backgroundWork() is 0 before destroying.
    int backgroundWork() const { return m_backgroundWork; }
    // Where new chat connections run (network, scheduler); tests share theirs.
    void setConnectionEnvironment(ChatConnection::Environment environment) { m_connectionEnvironment = environment; }
    static bool isConnected(const ChatConnection::State& state) { return state.kind == ChatConnection::State::Kind::connected; }

    // Peers.
    QCoro::Task<VerifiedPeer> verifiedPeer(UserID userID, DirectoryDTO directory);
    QCoro::Task<VerifiedPeer> peer(UserID userID);
    QCoro::Task<VerifiedPeer> lookUpPeer(UserID userID);
    // The user name the directory gives, without pinning anything: naming a group member is no
    // reason to trust, or to count as a contact, someone this device has never talked to.
    QCoro::Task<QString> directoryUsername(UserID userID);
    QCoro::Task<QList<VerifiedDevice>> ownOtherDevices();
    QCoro::Task<std::optional<UserID>> directPeer(ConversationID conversationID, UserID sender);
    QCoro::Task<std::optional<UserID>> findDirectPeer(ConversationID conversationID);
    QCoro::Task<void> repairDirectConversationPeers();
    QCoro::Task<MessageID> sendToGroup(MessagePayload payload, ConversationID conversationID,
                                       Proto::MessageClass messageClass, bool push,
                                       std::optional<MessageRecord> existing = std::nullopt);

    // Groups: the chain replayed from the stored operations alone (nothing is fetched), the
    // timeline notices of the operations up to `upTo` (none when absent), and the member rows of
    // a replayed state.
    QCoro::Task<GroupChain::ReplayResult> groupChainState(ConversationID conversationID);
    QCoro::Task<void> recordGroupNotices(ConversationID conversationID, std::optional<std::uint32_t> upTo,
                                         std::optional<QString> name);
    // The identity signing keys of the operations' authors that can be had; others are missing.
    QCoro::Task<QHash<UserID, crypto::Ed25519PublicKey>> actorSigningKeys(QList<GroupOp> ops);
    static std::vector<GroupMemberRecord> groupMemberRecords(const QSet<UserID>& members,
                                                             const ConversationID& conversationID,
                                                             const GroupChain::State& state);

    // Sending.
    // A peer's verified devices (fetched afresh) and, unless the peer is this user, the own
    // other devices; noVerifiedDevice when there are none.
    struct DirectTargets {
        VerifiedPeer peer;
        QList<VerifiedDevice> devices;
        ConversationID conversationID;
    };
    QCoro::Task<DirectTargets> resolveDirectTargets(LocalIdentity identity, UserID peer);
    static SendOptions directSendOptions(const UserID& peer, const QByteArray& dirHead, bool push);
    QCoro::Task<MessageID> send(MessagePayload payload, ConversationID conversationID, QList<VerifiedDevice> devices,
                                SendOptions options);
    QCoro::Task<void> flushOutbox();
    QCoro::Task<MessageID> saveOutgoingText(QString text, ConversationID conversationID,
                                            std::optional<MessagePayload::Quote> quote = std::nullopt,
                                            std::optional<QStringList> mentions = std::nullopt);
    QCoro::Task<void> deliverMessage(MessageID messageID);
    QCoro::Task<MessageID> sendText(UserID peer, QString text,
                                    std::optional<MessagePayload::Quote> quote = std::nullopt,
                                    std::optional<QStringList> mentions = std::nullopt);
    QCoro::Task<void> recall(MessageID messageID, UserID peer);
    QCoro::Task<void> checkRecallable(MessageID messageID);
    QCoro::Task<void> sendTyping(UserID peer, bool active);
    // Marks the message recalled in the store and announces it.
    void applyRecall(const MessageID& messageID, const ConversationID& conversationID);
    static bool isRecallable(const MessageRecord& record, qint64 nowMillis);

    // Receiving.
    QCoro::Task<void> receive(Envelope envelope, qint64 sequence);
    // Deliveries taken in at once: their messages are stored in one transaction, and each
    // delivery is acknowledged only after that commit. Once the last of them is taken in,
    // `waiting` is asked for deliveries that came meanwhile (at most a burst; none to end): they
    // are taken in behind them while the last commits run, in the same order.
    using WaitingDeliveries = std::function<QList<Frame::Deliver>()>;
    QCoro::Task<void> receiveBatch(QList<Frame::Deliver> deliveries, WaitingDeliveries waiting = {});
    QCoro::Task<void> handlePayload(MessagePayload payload, MessageHeader header, qint64 sequence,
                                    QByteArray plaintext, bool ephemeral);
    void startAttachmentPump();
    QCoro::Task<void> ensureConversation(ConversationID id, ConversationKind kind, std::optional<UserID> peer);

    // Signed-prekey rotation and device-platform repair.
    void startPrekeyRotation();
    QCoro::Task<void> runPrekeyRotationCheck();
    QCoro::Task<void> rotatePrekeysIfNeeded();
    QCoro::Task<void> rotateSignedPrekey(LocalIdentity identity, QList<std::uint32_t> index,
                                         std::uint32_t directorySPKID);
    void startDevicePlatformRepair();
    // The platform a server name stands for, compared in lower case; nothing for unknown names.
    static std::optional<Proto::Platform> platformFromServerName(const QString& name);
    QCoro::Task<void> repairDevicePlatformIfNeeded();

    // Services of the messaging, account and moments subsystems that the engine calls. Until
    // those subsystems land they are small seams (see ChatSessionServiceSeams.cpp).
    void scheduleAccountSync();
    void startAccountSyncHeartbeat();
    void startProfileAssetTask();
    void startAttachmentViewPump(bool requestSnapshot);

    // The moments engine of this session, made on first use.
    MomentsEngine& moments();

Q_SIGNALS:
    // Emitted after a message of this session is stored or changed by the engine.
    void storeChanged();
    // The last piece of background work ended.
    void backgroundIdle();
    // The chat connection's socket is up (the server accepted its upgrade).
    void connectionOpened();

private:
    friend class MomentsEngine;
    friend class LocalDataService;
    friend class DeviceLinkService;
    friend class AccountSyncService;
    friend class FavoriteSyncService;
    friend class ProfileService;
    friend class AttachmentService;

    // Opens the store off the main thread.
    QCoro::Task<void> openStore(QString keyHex);
    // Whether the keychain holds an account's keys; a keychain failure is thrown.
    QCoro::Task<bool> holdsAccountKeys();
    // After the registration of `identity` failed: whether the server holds the account all the
    // same (from an earlier attempt whose answer was lost), refused it, or that is not known.
    enum class RegistrationOutcome { accepted, refused, unknown };
    QCoro::Task<RegistrationOutcome> registrationOutcome(const LocalIdentity& identity, std::exception_ptr failure);

    // Connection supervision.
    QCoro::Task<void> pumpConnectionEvents(std::shared_ptr<ChatConnection> connection, std::stop_token stop);
    QCoro::Task<void> handleConnectionEvent(ChatConnection::Event event);
    QCoro::Task<void> reloginAndReconnect(std::int64_t epoch);
    QCoro::Task<void> handleInbound(Frame::Inbound frame);
    bool superseded(std::int64_t epoch) const { return m_connectionEpoch != epoch; }
    // Starts a new generation of the connection; the waits of the old one end.
    std::int64_t nextConnectionEpoch();
    // The connection that was written on is gone: what it did not confirm never will be.
    void forgetUnaccepted();

    // Sending helpers.
    // Writes encoded envelope bytes as one send frame.
    QCoro::Task<void> writeEnvelope(std::shared_ptr<ChatConnection> connection, QByteArray envelopeBytes,
                                    bool ephemeral = false);
    QCoro::Task<void> transmitStored(std::shared_ptr<ChatConnection> connection, const Envelope& envelope,
                                     const MessageID& messageID, bool hadExisting);

    // Receiving helpers.
    // The envelopes' cryptography started on pool threads; nothing without an identity.
    std::shared_ptr<AheadOpenings> openAhead(QList<Frame::Deliver> deliveries);
    // The body opened with the first kept prekey that opens the wrap; nothing (logged) when
    // none does; a body that does not open throws.
    std::optional<QByteArray> openBody(const Envelope& envelope, const MessageHeader& header,
                                       const ContactRecord& contact, const QByteArray& wrap,
                                       const DeviceID& device) const;
    QCoro::Task<void> receiveInto(ReceiveBatch& batch, Envelope envelope, qint64 sequence);
    QCoro::Task<void> handlePayload(ReceiveBatch& batch, MessagePayload payload, MessageHeader header,
                                    qint64 sequence, QByteArray plaintext, bool ephemeral);
    QCoro::Task<void> storeReceivedMessage(ReceiveBatch& batch, const MessagePayload& payload,
                                           const MessageHeader& header, qint64 sequence,
                                           const QByteArray& plaintext, bool isGroup);
    // Writes the waiting messages, then announces the stored ones and, when `acknowledges`,
    // acknowledges what is durable and logs what failed; otherwise a failure is thrown. A
    // commit still running is seen to its end first.
    QCoro::Task<void> commitReceived(ReceiveBatch& batch, bool acknowledges);
    // Hands the waiting messages to a commit on a pool thread; the batch holds it until
    // finishCommit, which waits for it and then announces and acknowledges as above.
    void startCommit(ReceiveBatch& batch);
    QCoro::Task<void> finishCommit(ReceiveBatch& batch, bool acknowledges);
    void handleTyping(const MessagePayload& payload, const MessageHeader& header, qint64 sequence, bool ephemeral,
                      bool isGroup);
    QCoro::Task<void> acknowledge(qint64 sequence);
    // Whether the sending device is among the sender's verified devices: refused only when a
    // directory answer says no, unknown when none could be had.
    enum class SenderDevice { verified, refused, unknown };
    QCoro::Task<SenderDevice> senderDeviceVerified(const MessageHeader& header);

    // REST with one fresh login when the token expired.
    QCoro::Task<DirectoryDTO> fetchDirectory(UserID userID);

    // Group helpers.
    // Whether the user belongs to the group's locally replayed chain.
    QCoro::Task<bool> isGroupMember(const ConversationID& conversationID, const UserID& user);

    // Seams of other subsystems.
    QCoro::Task<void> receiveAttachmentViewSync(MessagePayload payload, MessageHeader header);
    QCoro::Task<void> recordIncomingAttachments(MessagePayload payload, MessageRecord record);
    QCoro::Task<void> receiveGroupMeta(MessagePayload payload, ConversationID conversationID);
    QCoro::Task<void> receiveMomentsPayload(MessagePayload payload, MessageHeader header);
    QCoro::Task<void> receiveProfile(MessagePayload payload, UserID sender);
    QCoro::Task<void> sendProfile(UserID user);
    QCoro::Task<void> retryDeferredSyncItems();
    QCoro::Task<bool> catchUpGroupChain(const MessageHeader& header);
    QCoro::Task<std::optional<CallSignal>> receiveCallSignal(const MessagePayload& payload,
                                                             const MessageHeader& header, bool isGroup);
    QCoro::Task<bool> receiveCallLog(const MessageHeader& header, bool isGroup);
    QCoro::Task<void> runAttachmentPump();

    void post(Event event);
    // Counts one piece of background work for its scope.
    class BackgroundScope {
    public:
        explicit BackgroundScope(ChatSession* session);
        ~BackgroundScope();
        BackgroundScope(const BackgroundScope&) = delete;
        BackgroundScope& operator=(const BackgroundScope&) = delete;

    private:
        QPointer<ChatSession> m_session;
    };
    // Store work on the shared pool (see offMainThread), counted as background work while it
    // runs: an owner frees the store only once that count is 0. Defined in StoreWork.h.
    template <typename Work>
    QCoro::Task<std::invoke_result_t<Work&>> onStoreWorker(Work work);
    qint64 now() const { return m_clock->nowMillis(); }

    // The fields of the engine.
    int m_backgroundWork = 0;
    QSet<MessageID> m_activeTextSends;
    APIClient& m_api;
    ChatStore& m_store;
    AttachmentVault m_vault;
    KeyStore& m_keys;
    Proto::Platform m_platform;
    std::shared_ptr<SessionClock> m_clock;
    std::optional<LocalIdentity> m_identity;
    QHash<std::uint32_t, crypto::X25519PrivateKey> m_retainedSPKKeys;
    std::shared_ptr<ChatConnection> m_connection;
    ChatConnection::Environment m_connectionEnvironment;
    std::int64_t m_connectionEpoch = 0;
    // Re-logins in a row whose new connection had its token refused before its socket opened.
    int m_refusedRelogins = 0;
    std::stop_source m_reloginWaits; // ended with the generation
    // Stored messages written on the current connection whose acceptance has not come.
    QSet<MessageID> m_unaccepted;
    Wakeup m_acceptances;
    std::optional<std::stop_source> m_pump;
    std::optional<std::stop_source> m_devicePlatformRepairTask;
    bool m_devicePlatformRepairAttempted = false;
    std::optional<std::stop_source> m_prekeyRotationTask;
    bool m_prekeyRotationRunning = false; // a check runs; m_prekeyCheckDone wakes the next one
    Wakeup m_prekeyCheckDone;
    std::int64_t m_typingSequence = 0;
    QHash<DeviceID, std::int64_t> m_receivedTypingSequence;
    std::optional<std::stop_source> m_attachmentPump;
    std::optional<std::stop_source> m_accountSyncTask;
    std::optional<std::stop_source> m_profileAssetTask;
    std::optional<std::stop_source> m_accountSyncHeartbeat;
    bool m_accountSyncPending = false;
    bool m_automaticFileDownloads = true;
    std::optional<qint64> m_automaticFileMaximumBytes;
    bool m_automaticViewedDownloads = true;
    bool m_sendsOriginalImages = false;
    struct CachedPeer {
        VerifiedPeer peer;
        qint64 at = 0;
    };
    QHash<UserID, CachedPeer> m_peerCache;
    struct SenderDeviceRefresh {
        qint64 at = 0;
        bool reached = false; // the directory answered
    };
    QHash<DeviceID, SenderDeviceRefresh> m_senderDeviceRefreshes;
    QSet<DeviceID> m_refusedSenderDevicesLogged;
    std::shared_ptr<SessionEventStream> m_eventStream;
    // Received messages are written here, one commit after another; its end waits for the last.
    std::unique_ptr<QThreadPool> m_receiveCommits;
    MomentsEngine* m_moments = nullptr; // a child object
    AttachmentService* m_attachments = nullptr; // children of the session
    CallSignalling* m_calls = nullptr;
    GroupService* m_groups = nullptr;
    LocalDataService* m_localData = nullptr;
    DeviceLinkService* m_deviceLink = nullptr;
    AccountSyncService* m_accountSync = nullptr;
    FavoriteSyncService* m_favorites = nullptr;
    ProfileService* m_profile = nullptr;
};

} // namespace tessarin
