/*
 * Carries out the model's requests by passing them to one ChatSession and the services reached
 * through it. Where the service's task already fits, it is returned as it stands; elsewhere a
 * coroutine here awaits it, often to drop a result or turn it into the model's own type. The
 * device link and moments adapters work over the same session and so share its state. The engine
 * is to be kept until an awaited shutdown has finished, because background work may still refer to
 * it.
 */
#include "Tessarin/Model/ChatSessionEngine.h"
#include "Tessarin/Model/MomentsChatSession.h"

#include "Tessarin/Calls/SessionCallSignalChannel.h"
#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/DeviceLink/LocalDataService.h"
#include "TessarinKit/Messaging/GroupService.h"
#include "TessarinKit/Profile/ProfileService.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Sync/AccountSyncService.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>

namespace tessarin {


// The adapters are built from *m_session, so the session has to be made first. Members are
// initialized in the order the class declares them, not in the order of this list.
ChatSessionEngine::ChatSessionEngine(APIClient& api, ChatStore& store, KeyStore& keys, const AttachmentVault& vault,
                                     std::shared_ptr<SessionClock> clock)
    : m_store(store)
    , m_session(std::make_unique<ChatSession>(api, store, keys, vault, Proto::Platform::macOS, std::move(clock)))
    , m_deviceLink(std::make_unique<ChatSessionDeviceLink>(*m_session))
    , m_moments(std::make_unique<MomentsChatSession>(*m_session))
{
}

// Defaulted here and not in the header, because the unique_ptr members can destroy ChatSession and
// MomentsChatSession only where those types are complete.
ChatSessionEngine::~ChatSessionEngine() = default;

MomentsSession& ChatSessionEngine::moments()
{
    return *m_moments;
}

// The returned function holds the clock and copies the shared pointer on each call, so all engines
// from one factory run on the same clock.
SessionFactory ChatSessionEngine::factory(std::shared_ptr<SessionClock> clock)
{
    return [clock](APIClient& api, ChatStore& store, KeyStore& keys, const AttachmentVault& vault) {
        return std::make_unique<ChatSessionEngine>(api, store, keys, vault, clock);
    };
}

QCoro::Task<bool> ChatSessionEngine::restore()
{
    return m_session->restore();
}

// The answer comes from the local data service, which looks at data retained on this device, not
// from the session's current identity.
QCoro::Task<bool> ChatSessionEngine::hasPreviousAccountData()
{
    const QCoro::Task<bool> asking = m_session->localData().hasRetainedLocalData();
    const bool retained = co_await asking;
    co_return retained;
}

std::optional<LocalIdentity> ChatSessionEngine::currentIdentity() const
{
    return m_session->currentIdentity();
}

QCoro::Task<void> ChatSessionEngine::registerAccount(QString inviteCode, QString username, QUrl serverURL)
{
    return m_session->registerAccount(std::move(inviteCode), std::move(username), std::move(serverURL));
}

// The model and the service each have their own option and result types, so the fields are copied
// one by one. A new option has to be added here too, or it silently keeps the service's default.
QCoro::Task<SessionEngine::LogoutResult> ChatSessionEngine::logout(LogoutOptions options)
{
    LocalDataService::LogoutOptions kept;
    kept.preserveHistory = options.preserveHistory;
    kept.confirmDeregister = options.confirmDeregister;
    kept.confirmGoneDevice = options.confirmGoneDevice;
    // The callback is moved out of options, which must not be used for it after this line.
    kept.beforeDisconnect = std::move(options.beforeDisconnect);
    const QCoro::Task<LocalDataService::LogoutResult> loggingOut = m_session->localData().logout(kept);
    const LocalDataService::LogoutResult done = co_await loggingOut;
    LogoutResult result;
    // Only this flag reaches the model; whatever else the service reports stays behind.
    result.deregistered = done.deregistered;
    co_return result;
}

QCoro::Task<void> ChatSessionEngine::eraseLocalStore()
{
    const QCoro::Task<void> clearing = m_session->localData().clearLocalData();
    co_await clearing;
}

QCoro::Task<void> ChatSessionEngine::login()
{
    return m_session->login();
}

QCoro::Task<void> ChatSessionEngine::connect()
{
    return m_session->connect();
}

QCoro::Task<void> ChatSessionEngine::reconnectNow()
{
    return m_session->reconnectNow();
}

std::shared_ptr<SessionEventStream> ChatSessionEngine::events()
{
    return m_session->events();
}

QCoro::Task<void> ChatSessionEngine::untilWrittenAccepted()
{
    ChatSession* session = m_session.get();
    co_await session->untilWrittenAccepted();
}

// Stops the session first, then waits until its background work has run out. When the returned
// task is done, the count was zero and the engine may be destroyed.
QCoro::Task<void> ChatSessionEngine::shutdown()
{
    ChatSession* session = m_session.get();
    co_await session->shutdown();
    // Background work still refers to the engine; it ends on its own once stopped.
    Wakeup idle;
    // Connected before the count is first read, so an idle signal sent while this coroutine is
    // suspended finds its listener. The lambda refers to idle in the coroutine's frame, which
    // stays alive across the waits.
    const QMetaObject::Connection link =
        QObject::connect(session, &ChatSession::backgroundIdle, &idle, [&idle] { idle.wakeAll(); });
    // The count is read again after each wakeup, since a wakeup alone does not prove that nothing
    // is left. With a count of 0 at the start there is no wait at all, so a signal that was sent
    // earlier is not missed.
    while (session->backgroundWork() > 0)
        co_await idle.wait();
    // Taken down while idle still exists, so the lambda cannot be called with a dangling
    // reference.
    QObject::disconnect(link);
}

void ChatSessionEngine::setAutomaticDownloads(bool files, qint64 maximumBytes, bool viewed)
{
    m_session->setAutomaticDownloads(files, maximumBytes, viewed);
}

void ChatSessionEngine::setSendsOriginalImages(bool original)
{
    m_session->setSendsOriginalImages(original);
}

// The session gives a whole verified peer, of which the model gets only the user ID. A failed
// lookup throws out of the await, so no ID is returned for it.
QCoro::Task<UserID> ChatSessionEngine::lookUpPeer(UserID userID)
{
    const VerifiedPeer peer = co_await m_session->lookUpPeer(userID);
    co_return peer.userID;
}

QCoro::Task<void> ChatSessionEngine::recordFriend(UserID friendID, std::stop_token stop)
{
    const QCoro::Task<void> recording = m_session->accountSync().recordFriend(friendID, std::move(stop));
    co_await recording;
}

QCoro::Task<QString> ChatSessionEngine::directoryUsername(UserID userID)
{
    return m_session->directoryUsername(userID);
}

// Saves the message and returns its ID; the session takes the text before the conversation, the
// reverse of the order here. Delivery by ID is a separate call, as in sendTextToGroup.
QCoro::Task<MessageID> ChatSessionEngine::sendText(ConversationID conversationID, QString text,
                                                   std::optional<MessagePayload::Quote> quote,
                                                   std::optional<QStringList> mentions)
{
    return m_session->saveOutgoingText(std::move(text), conversationID, std::move(quote), std::move(mentions));
}

// Takes no group: the message is found by the ID alone, so it must have been saved before, for
// example by sendText.
QCoro::Task<void> ChatSessionEngine::sendTextToGroup(MessageID messageID)
{
    return m_session->deliverMessage(messageID);
}

QCoro::Task<void> ChatSessionEngine::recall(MessageID messageID, UserID peer)
{
    return m_session->recall(messageID, peer);
}

// The group service answers with a message ID, which is dropped here to match recall. Awaiting it
// still matters, as a failure reaches the caller this way.
QCoro::Task<void> ChatSessionEngine::recallInGroup(MessageID messageID, ConversationID conversationID)
{
    const QCoro::Task<MessageID> recalling = m_session->groups().recallInGroup(messageID, conversationID);
    co_await recalling;
}

QCoro::Task<void> ChatSessionEngine::sendTyping(UserID peer, bool active)
{
    return m_session->sendTyping(peer, active);
}

// Through account sync: stored here, then carried to the user's other devices.
QCoro::Task<void> ChatSessionEngine::setConversationPinned(ConversationID conversationID, bool pinned)
{
    const QCoro::Task<void> pinning = m_session->accountSync().setConversationPinned(conversationID, pinned);
    co_await pinning;
}

// Takes the same route as pinning, so a mute is not written to the store directly from here.
QCoro::Task<void> ChatSessionEngine::setConversationMuted(ConversationID conversationID, bool muted)
{
    const QCoro::Task<void> muting = m_session->accountSync().setConversationMuted(conversationID, muted);
    co_await muting;
}

QCoro::Task<void> ChatSessionEngine::setContactStarred(UserID contact, bool starred)
{
    const QCoro::Task<void> starring = m_session->accountSync().setContactStarred(contact, starred);
    co_await starring;
}

// An unset note and an empty one stay different values on the way to the service. Note and tags
// travel in one call.
QCoro::Task<void> ChatSessionEngine::setContactPreferences(UserID contact, std::optional<QString> note,
                                                           QStringList tags)
{
    const QCoro::Task<void> saving = m_session->accountSync().setContactPreferences(contact, std::move(note), std::move(tags));
    co_await saving;
}

QCoro::Task<void> ChatSessionEngine::updateAvatar(QByteArray image)
{
    const QCoro::Task<void> updating = m_session->profile().updateProfileImage(ProfileService::Kind::avatar, image);
    co_await updating;
}

// Takes a path where updateAvatar takes the image bytes, and so uses a different call of the
// profile service.
QCoro::Task<void> ChatSessionEngine::updateCover(QString path)
{
    const QCoro::Task<void> updating = m_session->profile().updateCover(path);
    co_await updating;
}

// Answers at once from what is held locally. An exception from the lookup becomes an empty result,
// so one bad stored path does not break the view that asks for the cover.
std::optional<QString> ChatSessionEngine::profileCoverFile(const UserID& user) const
{
    try {
        return m_session->profile().profileAssetURL(user, ProfileService::Kind::cover);
    } catch (const std::exception&) {
        return std::nullopt; // a stored path outside the vault
    }
}

// The settings are read without waiting, and a QCoro task starts at once, so the task is already
// finished when the caller gets it.
QCoro::Task<AccountSettings> ChatSessionEngine::currentAccountSettings()
{
    co_return m_session->accountSync().accountSettings();
}

QCoro::Task<void> ChatSessionEngine::updateAccountSettings(AccountSettings changes)
{
    const QCoro::Task<void> updating = m_session->accountSync().updateAccountSettings(changes);
    co_await updating;
}

// For a single peer; sendImage is the counterpart for a conversation. The kind, not the method's
// name, tells the service what is sent, and the new message's ID is dropped.
QCoro::Task<void> ChatSessionEngine::sendFile(UserID peer, QString path, MessagePayload::Kind kind, Progress progress)
{
    const QCoro::Task<MessageID> sending =
        m_session->attachments().sendFile(std::move(path), peer, kind, std::nullopt, std::move(progress));
    co_await sending;
}

QCoro::Task<void> ChatSessionEngine::sendImage(ConversationID conversationID, QString path, MessagePayload::Kind kind,
                                               Progress progress)
{
    const QCoro::Task<MessageID> sending = m_session->attachments().sendFileToGroup(
        std::move(path), conversationID, kind, std::nullopt, std::move(progress));
    co_await sending;
}

QCoro::Task<void> ChatSessionEngine::sendImageBatch(QStringList paths, std::optional<UserID> peer,
                                                   std::optional<ConversationID> group, Progress progress)
{
    AttachmentService::BatchProgress pictures;
    // Wrapped only when set: a lambda around an empty progress would look like a usable callback
    // and fail when called. The lambda holds its own copy, since it may be called after this
    // block. Two of five done arrives as progress(2, 5).
    if (progress)
        pictures = [progress](int done, int total) { progress(done, total); };
    // Peer and group are passed on as given, so the choice between them is left to the service.
    const QCoro::Task<MessageID> sending =
        m_session->attachments().sendImageBatch(std::move(paths), peer, group, std::move(pictures));
    co_await sending;
}

QCoro::Task<void> ChatSessionEngine::openAttachment(BlobID blobID)
{
    const QCoro::Task<void> opening = m_session->attachments().openAttachment(blobID);
    co_await opening;
}

// Marks the attachment in the store away from the main thread, then lets the session start its
// view pump if the mark was made.
QCoro::Task<void> ChatSessionEngine::markAttachmentViewed(BlobID blobID)
{
    ChatStore* store = &m_store;
    // The lambda runs on another thread, so it gets a copy of the vault and a plain store pointer
    // and never touches this engine. The store must stay alive until it has run.
    const AttachmentVault vault = m_session->vault();
    auto record = [store, vault, blobID] {
        // A view counts only for an attachment that is ready and whose file is present. If the
        // record says ready but the file was deleted, the result is false: nothing is marked and
        // no pump starts.
        const std::optional<AttachmentRecord> record = store->fetchAttachment(blobID);
        if (!record || record->state != AttachmentState::ready || !record->localPath
            || !vault.fileExists(*record->localPath))
            return false;
        store->markAttachmentViewed(blobID);
        return true;
    };
    // The engine may be gone when the store answers (a view marked while the app quits).
    QPointer<ChatSession> session(m_session.get());
    // From here on only locals are used. Reading m_session after the await would go through an
    // engine that may no longer exist, while the QPointer turns null with the session.
    const bool viewable = co_await offMainThread(std::move(record));
    if (viewable && session)
        session->startAttachmentViewPump(false);
}

// Works back from a file's path to its blob ID, relying on the vault naming files by the ID's
// hexadecimal form. A path outside the vault or a name that does not parse gives an empty result.
std::optional<BlobID> ChatSessionEngine::attachmentMessageID(const QString& path) const
{
    // The closing slash keeps sibling folders out: with the root /data/vault, the file
    // /data/vault2/x does not start with /data/vault/. Cleaning both paths also resolves "..", so
    // /data/vault/../x becomes /data/x and is refused.
    const QString root = QDir::cleanPath(m_session->vault().root()) + QLatin1Char('/');
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!file.startsWith(root))
        return std::nullopt;
    try {
        return BlobID::fromHex(QFileInfo(file).fileName());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Copies the service's view into the model's type of the same name. A field added to either type
// reaches the model only when it is copied here.
QCoro::Task<SessionEngine::GroupView> ChatSessionEngine::groupView(ConversationID conversationID)
{
    const auto viewing = m_session->groups().groupView(conversationID);
    const auto view = co_await viewing;
    GroupView result(view.convID);
    result.state = view.state;
    result.isHealthy = view.isHealthy;
    result.brokenReason = view.brokenReason;
    result.name = view.name;
    co_return result;
}

// Awaits the service's replay and drops its result, so a caller learns only that it finished or
// threw. The group's details come from groupView.
QCoro::Task<void> ChatSessionEngine::groupChainState(ConversationID conversationID)
{
    const QCoro::Task<GroupChain::ReplayResult> syncing = m_session->groups().groupChainState(conversationID);
    co_await syncing;
}

QCoro::Task<ConversationID> ChatSessionEngine::createGroup(QString name, QList<UserID> members)
{
    const QCoro::Task<ConversationID> creating = m_session->groups().createGroup(std::move(name), std::move(members));
    const ConversationID created = co_await creating;
    co_return created;
}

QCoro::Task<void> ChatSessionEngine::addGroupMembers(QList<UserID> users, ConversationID conversationID)
{
    return m_session->groups().addGroupMembers(std::move(users), conversationID);
}

QCoro::Task<void> ChatSessionEngine::removeGroupMembers(QList<UserID> users, ConversationID conversationID)
{
    return m_session->groups().removeGroupMembers(std::move(users), conversationID);
}

QCoro::Task<void> ChatSessionEngine::setGroupAdmin(UserID user, bool isAdmin, ConversationID conversationID)
{
    return m_session->groups().setGroupAdmin(user, isAdmin, conversationID);
}

QCoro::Task<void> ChatSessionEngine::renameGroup(ConversationID conversationID, QString name)
{
    return m_session->groups().renameGroup(conversationID, std::move(name));
}

QCoro::Task<void> ChatSessionEngine::leaveGroup(ConversationID conversationID)
{
    return m_session->groups().leaveGroup(conversationID);
}

// Makes a new channel on each call, all of them over the same session.
std::shared_ptr<CallSignalChannel> ChatSessionEngine::callSignalChannel()
{
    return std::make_shared<SessionCallSignalChannel>(*m_session);
}

} // namespace tessarin
