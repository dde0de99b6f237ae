// Text messages, recall and typing notices.

#include "TessarinKit/Session/ChatSession.h"

#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Session/StoreWork.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QDateTime>
#include <QPointer>

namespace tessarin {

namespace {
// 120,000 milliseconds, with both ends counted as inside the window.
constexpr qint64 recallWindowMillis = 120 * 1000;
// The directory's answer for a user the server does not know.
constexpr int unknownUserStatus = 404;

// Keeps a message id in the set of running deliveries for one scope.
class ActiveSend {
public:
    // The set is a member of the session and is held by reference, so it may be used only while
    // the session lives. The pointer is kept beside it for that test.
    ActiveSend(QPointer<ChatSession> session, QSet<MessageID>& set, MessageID id)
        : m_session(std::move(session)), m_set(set), m_id(id)
    {
        m_set.insert(m_id);
    }
    // Runs on every way out of the coroutine, whether by return or by exception. Without it the id
    // would stay in the set and later deliveries of that message would return at once.
    ~ActiveSend()
    {
        if (m_session)
            m_set.remove(m_id);
    }

private:
    QPointer<ChatSession> m_session;
    QSet<MessageID>& m_set;
    MessageID m_id;
};
} // namespace

// Kept out of the coroutines: GCC 12 mishandles initializer lists inside them.
ChatSession::SendOptions ChatSession::directSendOptions(const UserID& peer, const QByteArray& dirHead, bool push)
{
    // The peer makes send store the conversation as a direct one. The directory head travels as a
    // header extension, so it is among the bytes that are signed.
    SendOptions options;
    options.peer = peer;
    options.push = push;
    options.extensions = {{Proto::TLVType::peerDirHead, dirHead}};
    return options;
}

bool ChatSession::isRecallable(const MessageRecord& record, qint64 nowMillis)
{
    if (!record.outgoing || record.recalled)
        return false;
    // A pending or failed message is refused, as are states other than these two.
    if (record.state != MessageState::sent && record.state != MessageState::delivered)
        return false;
    const qint64 age = nowMillis - record.sentAt;
    // With sentAt at 1,000,000 a recall at 1,120,000 has age 120,000 and passes, while 1,120,001
    // does not. A sentAt ahead of the clock gives a negative age and is refused.
    return age >= 0 && age <= recallWindowMillis;
}

// Stores the text as pending and sends nothing. No outbox row is written, so a later
// deliverMessage takes its second path and seals from the stored payload.
QCoro::Task<MessageID> ChatSession::saveOutgoingText(QString text, ConversationID conversationID,
                                                     std::optional<MessagePayload::Quote> quote,
                                                     std::optional<QStringList> mentions)
{
    if (!m_identity)
        throw SessionError::notRegistered();
    const MessagePayload payload = MessagePayload::text(text, quote, mentions);
    // One reading of the clock serves the id and both times, so they agree with each other.
    const qint64 at = now();
    MessageRecord record;
    record.msgID = MessageID::timeOrdered(QDateTime::fromMSecsSinceEpoch(at, Qt::UTC));
    record.convID = conversationID;
    record.senderUserID = m_identity->userID;
    record.senderDeviceID = m_identity->deviceID;
    record.sentAt = at;
    record.receivedAt = at;
    // deliverMessage compares the kind with this exact word before it seals a stored record again.
    record.kind = QString::fromUtf8("text");
    record.body = text;
    record.payload = payload.encode();
    record.state = MessageState::pending;
    record.outgoing = true;
    record.verified = true;
    QPointer<ChatSession> self(this);
    ChatStore* store = &m_store;
    auto insert = [store, record, text] { store->insertOutgoingMessage(record, text); };
    QCoro::Task<void> inserting = onStoreWorker(std::move(insert));
    co_await std::move(inserting);
    if (self)
        Q_EMIT storeChanged();
    co_return record.msgID;
}

// Sends a stored message that is pending or failed. If an envelope is already in the outbox, it is
// written unchanged. Otherwise the text is sealed anew for the devices the directory lists now.
// Any error past the first checks marks the message failed and is thrown on.
QCoro::Task<void> ChatSession::deliverMessage(MessageID messageID)
{
    // A second call for the same id returns at once, without waiting for the first or learning its
    // result.
    if (m_activeTextSends.contains(messageID))
        co_return;
    QPointer<ChatSession> self(this);
    // Must come before the first co_await, or a second call could slip in while this one is
    // suspended.
    ActiveSend active(self, m_activeTextSends, messageID);

    const std::optional<MessageRecord> record = m_store.fetchMessage(messageID);
    // The states that remain after this test are pending and failed, so a message that already
    // went out is not sent again.
    if (!record || !record->outgoing || record->recalled
        || (record->state != MessageState::pending && record->state != MessageState::failed))
        co_return;

    try {
        if (m_connection) {
            // Wake a connection that waits or stands still, so the retry goes out now.
            const auto kind = m_connection->currentState().kind;
            if (kind == ChatConnection::State::Kind::waitingToReconnect)
                m_connection->reconnectNow();
            else if (kind == ChatConnection::State::Kind::idle || kind == ChatConnection::State::Kind::stopped)
                m_connection->start();
        }
        m_store.resetFailedMessage(messageID);

        if (const std::optional<OutboxRecord> row = m_store.outboxEntry(messageID)) {
            std::shared_ptr<ChatConnection> connection = m_connection;
            if (!connection)
                throw SessionError::notConnected();
            // Decoding serves only as a check that throws on a damaged row. The stored bytes
            // themselves are written, not a new encoding.
            Envelope::decode(row->envelope);
            co_await writeEnvelope(connection, row->envelope);
            co_return;
        }

        // Without an outbox row only a text can be rebuilt from its record. Other kinds end here
        // as cancelled and are marked failed below.
        if (!record->payload || record->kind != QLatin1String("text"))
            throw OperationCancelled();
        const std::optional<ConversationRecord> conversation = m_store.fetchConversation(record->convID);
        if (!conversation)
            throw OperationCancelled();
        const MessagePayload payload = MessagePayload::decode(*record->payload);
        if (conversation->kind == ConversationKind::group) {
            co_await sendToGroup(payload, record->convID, Proto::MessageClass::persistent, true, *record);
            co_return;
        }
        if (!conversation->peerUserID)
            throw OperationCancelled();
        if (!m_identity)
            throw SessionError::notRegistered();
        const DirectTargets targets = co_await resolveDirectTargets(*m_identity, *conversation->peerUserID);
        SendOptions options = directSendOptions(*conversation->peerUserID, targets.peer.dirHead, true);
        // Makes send reuse the id and time of this record and queue an envelope for it, where it
        // would otherwise store a second message.
        options.existing = *record;
        co_await send(payload, targets.conversationID, targets.devices, options);
    } catch (...) {
        if (self) {
            try {
                // A store error here has its own handler, so that the throw at the end still
                // passes on the error that stopped the delivery.
                m_store.markMessageFailed(messageID);
            } catch (...) {
            }
            Q_EMIT storeChanged();
        }
        throw;
    }
}

// Collects everyone a direct message is sealed for: the peer's verified devices and this account's
// other devices, so that the sender's own history stays complete elsewhere.
QCoro::Task<ChatSession::DirectTargets> ChatSession::resolveDirectTargets(LocalIdentity identity, UserID peerID)
{
    // An account the server does not know, or one that lists not a single device (deregistered):
    // nothing sent to it can ever arrive, also not as a copy on this account's other devices
    // that would read as sent.
    std::optional<VerifiedPeer> found;
    try {
        QCoro::Task<VerifiedPeer> looking = lookUpPeer(peerID);
        found = co_await std::move(looking);
    } catch (const APIClient::APIError& error) {
        // Only a 404 says that the account is unknown. A 500 or a network error says nothing about
        // the account and is passed on.
        if (error.kind() != APIClient::APIError::Kind::http || error.status() != unknownUserStatus)
            throw;
    } catch (const DirectoryError& error) {
        // DirectoryVerifier::verify names the devices it rejected. An empty list means that the
        // directory held no device at all, which counts as a gone account. With one listed device
        // that failed its checks, the list has one entry and the error is passed on, as it is for
        // the own account.
        if (error.kind() != DirectoryError::Kind::noVerifiableDevice || !error.rejected().isEmpty()
            || peerID == identity.userID)
            throw;
    }
    if (!found)
        throw SessionError::accountGone(peerID);
    const VerifiedPeer verified = *std::move(found);
    QList<VerifiedDevice> devices = verified.devices;
    // In a chat with oneself the peer's list is already the own account's list, and adding it
    // again would wrap twice for the same device.
    if (peerID != identity.userID) {
        // Own devices that could not be read leave the list short, a session that ended too.
        QPointer<ChatSession> self(this);
        devices += co_await ownOtherDevices();
        if (!self)
            throw OperationCancelled();
    }
    // An envelope without a single wrap could be opened by nobody.
    if (devices.isEmpty())
        throw SessionError::noVerifiedDevice(peerID);
    co_return DirectTargets{verified, devices, Conversation::directID(identity.userID, peerID)};
}

// Resolves the devices before anything is stored, so a failed lookup leaves no message behind.
// This differs from saveOutgoingText, which stores first.
QCoro::Task<MessageID> ChatSession::sendText(UserID peerID, QString text, std::optional<MessagePayload::Quote> quote,
                                             std::optional<QStringList> mentions)
{
    const MessagePayload payload = MessagePayload::text(text, quote, mentions);
    if (!m_identity)
        throw SessionError::notRegistered();
    const DirectTargets targets = co_await resolveDirectTargets(*m_identity, peerID);
    const SendOptions options = directSendOptions(peerID, targets.peer.dirHead, true);
    co_return co_await send(payload, targets.conversationID, targets.devices, options);
}

QCoro::Task<void> ChatSession::checkRecallable(MessageID messageID)
{
    const std::optional<MessageRecord> record = m_store.fetchMessage(messageID);
    if (!record || !isRecallable(*record, now()))
        throw RecallError::notRecallable();
    co_return;
}

// The local message changes only after send has returned. If the lookup or the send throws, it
// stays as it was.
QCoro::Task<void> ChatSession::recall(MessageID messageID, UserID peerID)
{
    // The window is tested once, here, so time spent on the directory lookup does not count
    // against the recall.
    co_await checkRecallable(messageID);
    const MessagePayload payload = MessagePayload::recall(messageID);
    if (!m_identity)
        throw SessionError::notRegistered();
    QPointer<ChatSession> self(this);
    const DirectTargets targets = co_await resolveDirectTargets(*m_identity, peerID);
    const SendOptions options = directSendOptions(peerID, targets.peer.dirHead, false);
    co_await send(payload, targets.conversationID, targets.devices, options);
    // The session may have ended while the recall went out, and its store with it.
    if (!self)
        throw OperationCancelled();
    applyRecall(messageID, targets.conversationID);
}

void ChatSession::applyRecall(const MessageID& messageID, const ConversationID& conversationID)
{
    // The store is changed before the signal and the event, so a listener that reads it back
    // already finds the recall.
    m_store.recallMessage(messageID);
    Q_EMIT storeChanged();
    post(SessionEvents::MessageRecalled{messageID, conversationID});
}

// A typing notice is dropped without an error when it cannot go out now. It is sealed for the
// peer's devices only, not for this account's others.
QCoro::Task<void> ChatSession::sendTyping(UserID peerID, bool active)
{
    if (!m_identity || peerID == m_identity->userID || !m_connection || !isConnected(m_connection->currentState()))
        co_return;
    QPointer<ChatSession> self(this);
    const VerifiedPeer verified = co_await peer(peerID);
    // The identity was tested above, but it may have been cleared during the lookup, and it is
    // dereferenced below.
    if (!self || !m_identity)
        throw OperationCancelled();
    const std::int64_t micros = now() * 1000;
    // Keeps the numbers strictly rising. At 5,000 ms the first notice gets 5,000,000. A second in
    // the same millisecond gets 5,000,001, and the same rule holds if the clock steps back.
    m_typingSequence = std::max(m_typingSequence + 1, micros);
    MessagePayload payload;
    payload.t = MessagePayload::Kind::typing;
    payload.active = active;
    payload.seq = m_typingSequence;
    SendOptions options;
    options.peer = peerID;
    // With this class send writes the notice directly and stores nothing, so an old notice is not
    // sent again after a reconnect.
    options.messageClass = Proto::MessageClass::ephemeral;
    co_await send(payload, Conversation::directID(m_identity->userID, peerID), verified.devices, options);
}

} // namespace tessarin
