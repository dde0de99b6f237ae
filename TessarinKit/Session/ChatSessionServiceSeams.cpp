// The engine's calls into the messaging, account-sync and moments services. Those subsystems
// extend the same object; until they land these seams do the least that keeps the engine
// safe: nothing is fetched or applied and no call is announced.

#include "TessarinKit/Session/ChatSession.h"

#include "TessarinKit/Moments/MomentsEngine.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

namespace tessarin {

QCoro::Task<void> ChatSession::resetForNewOwner(UserID userID)
{
    // The owner record: the 16 bytes of the user id and 16 zero bytes.
    const QByteArray record = userID.toByteArray() + QByteArray(16, '\0');
    const std::optional<QByteArray> owner = co_await m_keys.loadIfPresent(KeyStore::Account::previousOwner);
    if (owner != record) {
        m_vault.reset();
        m_store.deleteDatabaseFiles();
    }
    co_await m_keys.save(record, KeyStore::Account::previousOwner, KeyStore::Accessibility::afterFirstUnlock);
}

void ChatSession::scheduleAccountSync()
{
    if (m_accountSyncTask)
        m_accountSyncPending = true;
}

void ChatSession::startAccountSyncHeartbeat()
{
    if (m_accountSyncHeartbeat)
        m_accountSyncHeartbeat->request_stop();
    m_accountSyncHeartbeat.reset();
}

void ChatSession::startProfileAssetTask() {}

void ChatSession::startAttachmentViewPump(bool requestSnapshot)
{
    if (requestSnapshot)
        m_attachmentViewSnapshotRequested = true;
}

QCoro::Task<void> ChatSession::receiveAttachmentViewSync(MessagePayload, MessageHeader)
{
    co_return;
}

QCoro::Task<void> ChatSession::runAttachmentPump()
{
    co_return;
}

QCoro::Task<void> ChatSession::recordIncomingAttachments(MessagePayload, MessageRecord)
{
    co_return;
}

QCoro::Task<bool> ChatSession::catchUpGroupChain(const MessageHeader& header)
{
    const std::optional<QByteArray> epoch = header.tlvValue(Proto::TLVType::groupEpoch);
    co_return epoch && epoch->size() == 4;
}

QCoro::Task<void> ChatSession::receiveGroupMeta(MessagePayload, ConversationID)
{
    co_return;
}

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

QCoro::Task<void> ChatSession::receiveProfile(MessagePayload, UserID)
{
    co_return;
}

QCoro::Task<void> ChatSession::sendProfile(UserID)
{
    co_return;
}

QCoro::Task<void> ChatSession::retryDeferredSyncItems()
{
    co_return;
}

QCoro::Task<std::optional<CallSignal>> ChatSession::receiveCallSignal(const MessagePayload&, const MessageHeader&, bool)
{
    co_return std::nullopt;
}

QCoro::Task<bool> ChatSession::receiveCallLog(const MessageHeader&, bool)
{
    co_return false;
}

} // namespace tessarin
