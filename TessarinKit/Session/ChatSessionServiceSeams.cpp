// The engine's calls into the messaging, account and moments services, and the accessors of
// the services the session owns. Seams still waiting for their subsystem do the least that
// keeps the engine safe: nothing is fetched or applied and no call is announced.

#include "TessarinKit/Session/ChatSession.h"

#include "TessarinKit/Moments/MomentsEngine.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/DeviceLink/DeviceLinkService.h"
#include "TessarinKit/DeviceLink/LocalDataService.h"
#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/Messaging/CallSignalling.h"
#include "TessarinKit/Messaging/GroupService.h"
#include "TessarinKit/Profile/ProfileService.h"
#include "TessarinKit/Sync/AccountSyncService.h"
#include "TessarinKit/Sync/FavoriteSyncService.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

namespace tessarin {

// Goes through the accessor, so the first call also creates the account sync service.
void ChatSession::scheduleAccountSync()
{
    accountSync().scheduleAccountSync();
}

void ChatSession::startAccountSyncHeartbeat()
{
    accountSync().startAccountSyncHeartbeat();
}

// Creates the service on first use and returns the same instance afterwards, as the other
// accessors below do. There is no lock around the test and the assignment, so two threads must not
// call an accessor at the same time.
FavoriteSyncService& ChatSession::favorites()
{
    if (!m_favorites)
        m_favorites = new FavoriteSyncService(*this, this);
    return *m_favorites;
}

AccountSyncService& ChatSession::accountSync()
{
    if (!m_accountSync)
        m_accountSync = new AccountSyncService(*this, this);
    return *m_accountSync;
}

void ChatSession::startProfileAssetTask()
{
    profile().startProfileAssetTask();
}

ProfileService& ChatSession::profile()
{
    if (!m_profile)
        m_profile = new ProfileService(*this, this);
    return *m_profile;
}

// When there is no connection the snapshot request is not remembered. The caller has to pass it
// again on the next start.
void ChatSession::startAttachmentViewPump(bool requestSnapshot)
{
    // Offline or shut down, the views wait in the store: every connect starts the pump again.
    // A pump started after shutdown would outlive the session's wait for its background work.
    if (!m_connection)
        return;
    attachments().requestAttachmentViewSync(requestSnapshot);
}

// Payload and header are taken by value, so the coroutine frame owns them and can move them on to
// the service whatever the caller does with its own copies.
QCoro::Task<void> ChatSession::receiveAttachmentViewSync(MessagePayload payload, MessageHeader header)
{
    const QCoro::Task<void> receiving = attachments().receiveAttachmentViews(std::move(payload), std::move(header));
    co_await receiving;
}

// The service works on the session's own API client, store and clock, so it sees the same messages
// and the same time as the session.
AttachmentService& ChatSession::attachments()
{
    if (!m_attachments)
        m_attachments = new AttachmentService(*this, m_api, m_store, m_clock, this);
    return *m_attachments;
}

GroupService& ChatSession::groups()
{
    if (!m_groups)
        m_groups = new GroupService(*this, m_api, m_store, m_clock, this);
    return *m_groups;
}

LocalDataService& ChatSession::localData()
{
    if (!m_localData)
        m_localData = new LocalDataService(*this, this);
    return *m_localData;
}

DeviceLinkService& ChatSession::deviceLink()
{
    if (!m_deviceLink)
        m_deviceLink = new DeviceLinkService(*this, this);
    return *m_deviceLink;
}

CallSignalling& ChatSession::calls()
{
    if (!m_calls)
        m_calls = new CallSignalling(*this, m_api, m_clock, this);
    return *m_calls;
}

// Tells a caller whether its failed request is worth repeating. True means a new login has
// completed, and false means the original failure stands. An error from the login itself is thrown
// to the caller. The pointer must hold an exception, since rethrowing a null one is undefined.
QCoro::Task<bool> ChatSession::reloginIfExpired(std::exception_ptr failure)
{
    try {
        // Rethrowing is the way to get at the type inside an exception_ptr, so that the handlers
        // below can sort it.
        std::rethrow_exception(failure);
    } catch (const APIClient::APIError& error) {
        // An expired token is not a revocation: log in once more.
        if (!error.isUnauthorized() || error.isDeviceRevoked() || !m_identity)
            co_return false;
    } catch (...) {
        // Anything but an API error, such as a failed store access, is not cured by a login.
        co_return false;
    }
    // Stands after the handlers because C++ does not allow co_await inside a catch block. Only an
    // unauthorized answer without a device revocation, with an identity present, gets this far.
    co_await login();
    co_return true;
}

QCoro::Task<void> ChatSession::runAttachmentPump()
{
    // The token is taken once, at the start. It keeps its own share of the stop state, so this run
    // still sees a stop request if the member is replaced later. Without a source, the default
    // token never reports a stop.
    const std::stop_token stop = m_attachmentPump ? m_attachmentPump->get_token() : std::stop_token();
    co_await attachments().runAttachmentPump(stop);
}

QCoro::Task<void> ChatSession::recordIncomingAttachments(MessagePayload payload, MessageRecord record)
{
    co_await attachments().recordIncomingAttachments(std::move(payload), std::move(record));
}

// The header is held by reference across the await, so the caller must keep it alive until the
// task is done. The answer of the group service is passed on unchanged.
QCoro::Task<bool> ChatSession::catchUpGroupChain(const MessageHeader& header)
{
    const QCoro::Task<bool> catchingUp = groups().syncGroupIfBehind(header);
    co_return co_await catchingUp;
}

QCoro::Task<void> ChatSession::receiveGroupMeta(MessagePayload payload, ConversationID conversationID)
{
    const QCoro::Task<void> receiving = groups().receiveGroupMeta(std::move(payload), conversationID);
    co_await receiving;
}

// Any call that reaches moments creates the engine, including an incoming payload through
// receiveMomentsPayload.
MomentsEngine& ChatSession::moments()
{
    if (!m_moments)
        m_moments = new MomentsEngine(*this);
    return *m_moments;
}

QCoro::Task<void> ChatSession::receiveMomentsPayload(MessagePayload payload, MessageHeader header)
{
    co_await moments().receive(std::move(payload), std::move(header));
}

QCoro::Task<void> ChatSession::receiveProfile(MessagePayload payload, UserID sender)
{
    co_await profile().receiveProfile(std::move(payload), sender);
}

QCoro::Task<void> ChatSession::sendProfile(UserID user)
{
    co_await profile().sendProfile(user);
}

// The account sync service holds the deferred items. This call only starts their replay and waits
// for it to end.
QCoro::Task<void> ChatSession::retryDeferredSyncItems()
{
    co_await accountSync().replayDeferredSyncItems();
}

// Both arguments are references that live across the await, so the caller must await the task
// while they exist. An empty result from the signalling service is passed through as it is.
QCoro::Task<std::optional<CallSignal>> ChatSession::receiveCallSignal(const MessagePayload& payload,
                                                                      const MessageHeader& header, bool isGroup)
{
    co_return co_await calls().receiveCallSignal(payload, header, isGroup);
}

QCoro::Task<bool> ChatSession::receiveCallLog(const MessageHeader& header, bool isGroup)
{
    co_return co_await calls().receiveCallLog(header, isGroup);
}

} // namespace tessarin
