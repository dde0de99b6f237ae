// Peer directory verification, the verified-peer cache and direct peers.

#include "TessarinKit/Session/ChatSession.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"
#include "TessarinKit/Session/DirectoryVerifier.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Session/StoreWork.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

namespace {
// Five minutes, in the unit of now(). An entry aged 299999 ms is still served; at 300000 ms it is
// fetched again.
constexpr qint64 peerCacheMillis = 300 * 1000;
}

// Asks at most twice. The second request stands outside the try block, so its failure goes
// straight to the caller.
QCoro::Task<DirectoryDTO> ChatSession::fetchDirectory(UserID userID)
{
    // A session that ended meanwhile neither logs in again nor takes the directory.
    QPointer<ChatSession> self(this);
    try {
        QCoro::Task<DirectoryDTO> fetching = m_api.directory(userID);
        DirectoryDTO directory = co_await std::move(fetching);
        if (!self)
            throw OperationCancelled();
        co_return directory;
    } catch (const APIClient::APIError& error) {
        // An expired token is not a revocation: log in once more and ask again.
        if (!self)
            throw OperationCancelled();
        // Another login helps only against an expired token. A revoked device, a different error,
        // or a session without identity gets the original error back.
        if (!error.isUnauthorized() || error.isDeviceRevoked() || !m_identity)
            throw;
    }
    // Placed after the handler, because co_await is not allowed inside a catch block.
    co_await login();
    DirectoryDTO directory = co_await m_api.directory(userID);
    if (!self)
        throw OperationCancelled();
    co_return directory;
}

// Pins the identity first, then checks the devices against the pinned key, and stores and caches
// what passed. The body itself never suspends, so the session cannot go away between these steps.
QCoro::Task<VerifiedPeer> ChatSession::verifiedPeer(UserID userID, DirectoryDTO directory)
{
    // Checked before anything is written; otherwise one user's keys could be pinned under
    // another's id.
    if (UserID::fromHex(directory.userId) != userID)
        throw DirectoryError::malformed(QString::fromUtf8("目录属于另一位用户"));
    const auto ikSigPub = base64::decodeStrict(directory.ikSigPub);
    const auto ikDhPub = base64::decodeStrict(directory.ikDhPub);
    const auto dirHead = base64::decodeStrict(directory.dirHead);
    // All three values must decode before the store sees any of them, so a malformed directory
    // leaves no partial pin.
    if (!ikSigPub || !ikDhPub || !dirHead)
        throw DirectoryError::malformed(QString::fromUtf8("目录公钥不是合法 base64"));

    const ChatStore::PinOutcome outcome =
        m_store.pinContactIdentity(userID, directory.username, *ikSigPub, *ikDhPub, directory.dirVersion, *dirHead,
                                   QDateTime::fromMSecsSinceEpoch(now(), Qt::UTC));
    switch (outcome.kind) {
    case ChatStore::PinOutcome::Kind::pinnedFirstTime:
        // A person met for the first time is sent our profile, and deferred sync items get another
        // try. This runs on its own, so the lookup does not wait for it, and it is skipped for our
        // own directory. As in startAttachmentPump, the values are passed as parameters because
        // the lambda object does not outlive the statement.
        if (!m_identity || m_identity->userID != userID) {
            QPointer<ChatSession> self(this);
            [](QPointer<ChatSession> session, UserID user) -> QCoro::Task<void> {
                if (session)
                    co_await session->sendProfile(user);
                if (session)
                    co_await session->retryDeferredSyncItems();
            }(self, userID);
        }
        break;
    case ChatStore::PinOutcome::Kind::identityChanged:
        // The change is announced and the work goes on. Which key the devices are then checked
        // against is decided by the contact row read back below.
        post(SessionEvents::IdentityChanged{userID, outcome.previous});
        qCCritical(log::session).noquote() << QString::fromUtf8("⚠️ %1 的身份密钥已变更").arg(userID.shortHex());
        break;
    case ChatStore::PinOutcome::Kind::unchanged:
        break;
    }

    // Read back from the store, so the check uses the pinned key and not simply the one the
    // directory has just claimed.
    const std::optional<ContactRecord> contact = m_store.fetchContact(userID);
    const VerifiedPeer peer =
        DirectoryVerifier::verify(directory, contact ? std::optional<QByteArray>(contact->ikSigPub) : std::nullopt);

    // Rejected devices are reported and left out: the rows and the device loops elsewhere work
    // from peer.devices.
    if (!peer.rejected.isEmpty()) {
        qCCritical(log::session).noquote()
            << QString::fromUtf8("目录中有 %1 台设备证书验证失败——疑似幽灵设备").arg(peer.rejected.size());
        post(SessionEvents::GhostDevicesRejected{userID, static_cast<int>(peer.rejected.size())});
    }

    std::vector<PeerDeviceRecord> records;
    for (const VerifiedDevice& device : peer.devices) {
        PeerDeviceRecord record;
        record.deviceID = device.deviceID;
        record.userID = userID;
        record.cert = device.cert.serialized();
        record.platform = Proto::rawValue(device.cert.platform);
        record.spkID = device.spkID;
        record.spkPub = device.spkPub.raw();
        record.spkExpiresAt = device.spkExpiresAt;
        record.fetchedAt = now();
        records.push_back(std::move(record));
    }
    // Handed over as the complete set for this user, even when it is empty.
    m_store.replacePeerDevices(userID, records);
    // Comes last, so a failure in any step above leaves the earlier cache entry as it was.
    m_peerCache.insert(userID, CachedPeer{peer, now()});
    co_return peer;
}

QCoro::Task<VerifiedPeer> ChatSession::peer(UserID userID)
{
    // The iterator is not used past the first wait, during which another lookup may change the
    // cache.
    const auto cached = m_peerCache.constFind(userID);
    if (cached != m_peerCache.constEnd() && now() - cached->at < peerCacheMillis)
        co_return cached->peer;
    DirectoryDTO directory = co_await fetchDirectory(userID);
    co_return co_await verifiedPeer(userID, std::move(directory));
}

// Skips the cache when reading but still renews it, because verifiedPeer stores its result there.
// Meant for callers to whom an answer up to five minutes old is not good enough.
QCoro::Task<VerifiedPeer> ChatSession::lookUpPeer(UserID userID)
{
    DirectoryDTO directory = co_await fetchDirectory(userID);
    co_return co_await verifiedPeer(userID, std::move(directory));
}

// Pins, verifies and caches nothing; the name is taken from the directory as it stands, once the
// user id matches.
QCoro::Task<QString> ChatSession::directoryUsername(UserID userID)
{
    const DirectoryDTO directory = co_await fetchDirectory(userID);
    if (UserID::fromHex(directory.userId) != userID)
        throw DirectoryError::malformed(QString::fromUtf8("目录属于另一位用户"));
    co_return directory.username;
}

QCoro::Task<QList<VerifiedDevice>> ChatSession::ownOtherDevices()
{
    if (!m_identity)
        co_return {};
    const UserID me = m_identity->userID;
    const DeviceID thisDevice = m_identity->deviceID;
    QList<VerifiedDevice> others;
    try {
        // Looked up afresh, so a device added within the cache period is found too.
        const VerifiedPeer own = co_await lookUpPeer(me);
        for (const VerifiedDevice& device : own.devices) {
            if (device.deviceID != thisDevice)
                others.append(device);
        }
    } catch (...) {
        // An empty list can therefore mean a failed lookup as well as an account with no other
        // device.
        co_return {};
    }
    co_return others;
}

// Names the other side of a direct conversation. If somebody else sent the message it is the
// sender; for one of our own it has to be derived from the conversation id.
QCoro::Task<std::optional<UserID>> ChatSession::directPeer(ConversationID conversationID, UserID sender)
{
    if (!m_identity)
        co_return std::nullopt;
    const UserID me = m_identity->userID;
    if (sender != me)
        co_return sender;
    // The conversation with ourselves has our own id on both sides.
    if (conversationID == Conversation::directID(me, me))
        co_return me;
    co_return co_await findDirectPeer(conversationID);
}

// Works by trial: the id is computed for each known user until one matches. Contacts come first,
// as they need no network, then the users known from synced items.
QCoro::Task<std::optional<UserID>> ChatSession::findDirectPeer(ConversationID conversationID)
{
    if (!m_identity)
        co_return std::nullopt;
    const UserID me = m_identity->userID;
    try {
        for (const ContactRecord& contact : m_store.fetchContacts()) {
            if (Conversation::directID(me, contact.userID) == conversationID)
                co_return contact.userID;
        }
    } catch (...) {
        // Fall back to the synced contacts.
    }
    std::vector<SyncItemID> synced;
    try {
        synced = m_store.syncItemIDs(Proto::SyncDomain::contact);
    } catch (...) {
        co_return std::nullopt;
    }
    for (const SyncItemID& item : synced) {
        const UserID candidate(item.bytes());
        if (Conversation::directID(me, candidate) != conversationID)
            continue;
        // The matching id already proves who the peer is. Fetching the directory is an extra
        // attempt to pin and cache that user, so its failure does not change the answer.
        try {
            DirectoryDTO directory = co_await m_api.directory(candidate);
            co_await verifiedPeer(candidate, std::move(directory));
        } catch (...) {
        }
        co_return candidate;
    }
    co_return std::nullopt;
}

QCoro::Task<void> ChatSession::repairDirectConversationPeers()
{
    if (!m_identity)
        co_return;
    const UserID me = m_identity->userID;
    std::vector<ConversationRecord> conversations;
    try {
        conversations = m_store.fetchConversations();
    } catch (...) {
        co_return;
    }
    const ConversationID notes = Conversation::directID(me, me);
    for (const ConversationRecord& conversation : conversations) {
        // Groups have no single peer, and the notes conversation is with ourselves.
        if (conversation.kind == ConversationKind::group || conversation.convID == notes)
            continue;
        // A peer whose derived id equals the conversation's id is right and costs no search.
        if (conversation.peerUserID && Conversation::directID(me, *conversation.peerUserID) == conversation.convID)
            continue;
        const std::optional<UserID> found = co_await findDirectPeer(conversation.convID);
        try {
            // A peer that was found replaces the stored one. If none was found, a stored peer is
            // known to be wrong from the check above and is cleared; a conversation that had none
            // stays as it is. A failed write does not keep the remaining conversations from being
            // repaired.
            if (found) {
                qCInfo(log::session).noquote()
                    << QString::fromUtf8("修正单聊会话对端 conv=%1").arg(conversation.convID.shortHex());
                m_store.setConversationPeer(conversation.convID, found);
            } else if (conversation.peerUserID) {
                m_store.setConversationPeer(conversation.convID, std::nullopt);
            }
        } catch (...) {
        }
    }
}

QCoro::Task<void> ChatSession::ensureConversation(ConversationID id, ConversationKind kind, std::optional<UserID> peer)
{
    ChatStore* store = &m_store;
    // The time is read here and all values are captured by copy, so the job needs nothing of the
    // session but the store while it runs on the worker.
    auto ensure = [store, id, kind, peer, at = now()] { store->ensureConversation(id, kind, peer, at); };
    QCoro::Task<void> ensuring = onStoreWorker(std::move(ensure));
    co_await std::move(ensuring);
}

} // namespace tessarin
