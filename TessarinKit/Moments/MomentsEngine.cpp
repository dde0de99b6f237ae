// The engine's common parts: ownership, message dispatch, sending to one user and the keys of
// other users.

#include "TessarinKit/Moments/MomentsEngine.h"

#include "Platform/Crypto/Ed25519.h"
#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"
#include "TessarinKit/Moments/MomentImageImport.h"
#include "TessarinKit/Moments/MomentPageChecks.h"
#include "TessarinKit/Moments/MomentPageReadAhead.h"
#include "TessarinKit/Moments/MomentsDownload.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <chrono>

namespace tessarin {

// Ties the engine to its session's API client and store, and sets up the read-ahead that fetches
// feed pages through fetchPageAhead(). Page freshness is measured on the steady clock, so a change
// of the system time cannot age or renew a page. Incoming messages enter through receive(), which
// hands each kind to its handler; outgoing ones leave through sendToUser(), which works out the
// devices to reach. Tasks can outlive the engine, so shutdown() stops downloads and pages ahead,
// and a detached task checks that the engine still exists.
MomentsEngine::MomentsEngine(ChatSession& session)
    : QObject(&session)
    , m_session(session)
    , m_api(session.m_api)
    , m_store(session.m_store)
    , m_pageAhead(std::make_unique<MomentPageReadAhead>(
          [this](qint64 before, qint64 limit, std::stop_token stop) {
              return fetchPageAhead(before, limit, std::move(stop));
          },
          [] {
              return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
          },
          // With a thread to spare, the pool checks a page ahead while this thread stores the
          // one before it: two pages ahead keep it busy.
          spareThread() ? 2 : 1))
{
}

MomentsEngine::~MomentsEngine()
{
    // Runs while the members still exist. After an earlier shutdown() it finds nothing left to
    // stop.
    shutdown();
}

void MomentsEngine::shutdown()
{
    // The map is emptied before the first stop, since request_stop() runs stop callbacks at once
    // and they must not change the map being walked.
    for (const std::shared_ptr<Download>& download : std::exchange(m_momentImageDownloads, {}))
        download->stop.request_stop();
    m_pageAhead->cancel();
}

qint64 MomentsEngine::now() const
{
    return m_session.now();
}

void MomentsEngine::post()
{
    m_session.post(SessionEvents::MomentsChanged{});
}

QCoro::Task<void> MomentsEngine::receive(MessagePayload payload, MessageHeader header)
{
    // Key and share messages are awaited, so they are handled before this task ends; a key request
    // is only started here. Other kinds are ignored.
    switch (payload.t) {
    case MessagePayload::Kind::momentsKey:
        co_await receiveMomentsKey(std::move(payload), header.senderUserID);
        break;
    case MessagePayload::Kind::momentsKeyShare:
        co_await receiveMomentKeyShare(std::move(payload), header.senderUserID);
        break;
    case MessagePayload::Kind::momentsKeyRequest: {
        // Answering asks the server and sends a message: it runs beside the receive pipeline.
        QPointer<MomentsEngine> self(this);
        // Everything is passed as a parameter because a coroutine keeps its parameters but not its
        // lambda's captures, and this lambda is gone after the statement. The scope is held until
        // the answer ends.
        [](QPointer<MomentsEngine> engine, MessagePayload request, UserID sender, DeviceID device,
           [[maybe_unused]] std::shared_ptr<ChatSession::BackgroundScope> scope) -> QCoro::Task<void> {
            // A task starts running at once, so without this turn the answer would begin inside
            // receive(). The engine may be destroyed meanwhile, hence the test after it.
            co_await nextEventLoopTurn();
            if (engine)
                co_await engine->receiveMomentKeyRequest(std::move(request), sender, device);
        }(self, std::move(payload), header.senderUserID, header.senderDeviceID,
          std::make_shared<ChatSession::BackgroundScope>(&m_session));
        break;
    }
    default:
        break;
    }
}

bool MomentsEngine::isFriend(const UserID& me, const UserID& user) const
{
    const std::optional<ConversationRecord> conversation = m_store.fetchConversation(Conversation::directID(me, user));
    return conversation && conversation->kind == ConversationKind::direct;
}

QCoro::Task<std::optional<MessageID>> MomentsEngine::sendToUser(MessagePayload payload, UserID target)
{
    if (!m_session.m_identity) {
        // Suspends once before throwing, so that the error does not reach the caller within its
        // own call.
        co_await nextEventLoopTurn();
        throw SessionError::notRegistered();
    }
    // A copy, since the session's identity could change during the awaits below.
    const LocalIdentity identity = *m_session.m_identity;
    const VerifiedPeer peer = co_await m_session.lookUpPeer(target);
    QList<VerifiedDevice> devices;
    // This device turns up in the list when the target is the user's own account.
    for (const VerifiedDevice& device : peer.devices) {
        if (device.deviceID != identity.deviceID)
            devices.append(device);
    }
    // For the user's own account the lookup already listed the other devices, and adding them
    // again would send to each twice.
    if (target != identity.userID)
        devices += co_await m_session.ownOtherDevices();
    if (devices.isEmpty())
        co_return std::nullopt;
    ChatSession::SendOptions options = ChatSession::directSendOptions(target, peer.dirHead, false);
    co_return co_await m_session.send(std::move(payload), Conversation::directID(identity.userID, target), devices,
                                      std::move(options));
}

QCoro::Task<std::optional<crypto::Ed25519PublicKey>> MomentsEngine::signingKey(UserID user)
{
    std::optional<ContactRecord> contact = m_store.fetchContact(user);
    if (!contact) {
        try {
            DirectoryDTO directory = co_await m_api.directory(user);
            co_await m_session.verifiedPeer(user, std::move(directory));
        } catch (const std::exception&) {
            // A directory that cannot be had or verified leaves the user unknown.
        }
        // verifiedPeer() is awaited for its effect on the store, so the contact is read again.
        // After a failure there is still none, and the next call tries the directory anew.
        contact = m_store.fetchContact(user);
    }
    if (!contact)
        co_return std::nullopt;
    co_return pinnedSigningKey(*contact);
}

} // namespace tessarin
