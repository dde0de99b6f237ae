// Applying a received payload by its kind, and the automatic attachment download task.

#include "TessarinKit/Session/ChatSession.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/Session/ReceiveBatch.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace tessarin {

namespace {

using Kind = MessagePayload::Kind;

// sentAtMillis × 1000, held at the 64-bit limits.
std::int64_t microsOf(qint64 millis)
{
    // The largest value that can be multiplied without overflow is 9223372036854775, giving
    // 9223372036854775000. One more would pass the 64-bit maximum, and signed overflow is
    // undefined in C++.
    constexpr qint64 limit = std::numeric_limits<std::int64_t>::max() / 1000;
    if (millis > limit)
        return std::numeric_limits<std::int64_t>::max();
    if (millis < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return millis * 1000;
}

} // namespace

// For a single payload: it gets a batch of its own, committed as soon as the payload has been
// applied. A caller with several payloads passes a shared batch to the other overload and commits
// it itself.
QCoro::Task<void> ChatSession::handlePayload(MessagePayload payload, MessageHeader header, qint64 sequence,
                                             QByteArray plaintext, bool ephemeral)
{
    ReceiveBatch batch;
    co_await handlePayload(batch, std::move(payload), std::move(header), sequence, std::move(plaintext), ephemeral);
    co_await commitReceived(batch, false);
}

QCoro::Task<void> ChatSession::handlePayload(ReceiveBatch& batch, MessagePayload payload, MessageHeader header,
                                             qint64 sequence, QByteArray plaintext, bool ephemeral)
{
    // Kinds that become timeline messages are put into the batch and written when it commits. The
    // others are acted on right here, before that commit.
    if (!m_identity)
        co_return;
    // Handled ahead of the switch and of the group chain, so the receipt case below has nothing
    // left to do for these.
    if (payload.isViewedStateReceipt()) {
        co_await receiveAttachmentViewSync(payload, header);
        co_return;
    }
    QPointer<ChatSession> self(this);
    // Awaited before the payload is looked at, and its answer decides between group and direct
    // handling below. The session or its identity may vanish during the wait, so both are tested
    // again; later cases read m_identity without asking.
    const bool isGroup = co_await catchUpGroupChain(header);
    if (!self || !m_identity)
        co_return;

    switch (payload.t) {
    case Kind::text:
    case Kind::image:
    case Kind::file:
    case Kind::voice:
    case Kind::deviceAdded:
        // More attachments than one message of ours ever carries: no client sends that, and a
        // thousand pictures in one group would hold the window for a minute when opened.
        if (payload.att && payload.att->size() > AttachmentService::maxBatchImages) {
            qCWarning(log::session).noquote()
                << QString::fromUtf8("拒绝附件过多的消息 count=%1").arg(payload.att->size());
            break;
        }
        // An ephemeral payload of these kinds leaves no row and is simply dropped.
        if (!ephemeral)
            co_await storeReceivedMessage(batch, payload, header, sequence, plaintext, isGroup);
        break;
    case Kind::recall: {
        // A recall without a target, with an id that is not valid hex, or for a message we do not
        // have changes nothing.
        if (!payload.target)
            break;
        std::optional<MessageID> target;
        try {
            target = MessageID::fromHex(*payload.target);
        } catch (...) {
            break;
        }
        const std::optional<MessageRecord> stored = m_store.fetchMessage(*target);
        if (!stored)
            break;
        // Only the author may recall a message. Author and conversation are both taken from our
        // stored row, because the target in the payload is no more than what the sender claims.
        if (stored->senderUserID == header.senderUserID) {
            applyRecall(*target, stored->convID);
        } else {
            qCCritical(log::session).noquote()
                << QString::fromUtf8("拒绝越权撤回 claimed=%1").arg(header.senderUserID.shortHex());
        }
        break;
    }
    case Kind::receipt:
        break;
    case Kind::typing:
        handleTyping(payload, header, sequence, ephemeral, isGroup);
        break;
    case Kind::groupMeta:
        co_await receiveGroupMeta(payload, header.conversationID);
        break;
    case Kind::momentsKey:
    case Kind::momentsKeyRequest:
    case Kind::momentsKeyShare:
        co_await receiveMomentsPayload(payload, header);
        break;
    case Kind::profile:
        co_await receiveProfile(payload, header.senderUserID);
        break;
    case Kind::syncBump:
        // Just our own account can prompt a sync; a bump from anybody else is ignored.
        if (header.senderUserID == m_identity->userID)
            scheduleAccountSync();
        break;
    case Kind::callInvite:
    case Kind::callAnswer:
    case Kind::callHangup:
    case Kind::callRinging:
    case Kind::callCandidates:
    case Kind::callNegotiate: {
        const std::optional<CallSignal> signal = co_await receiveCallSignal(payload, header, isGroup);
        if (signal && self)
            post(SessionEvents::CallSignalReceived{*signal});
        break;
    }
    case Kind::callLog:
        // receiveCallLog runs for an ephemeral log too. Being ephemeral only keeps the row out of
        // the timeline.
        if (co_await receiveCallLog(header, isGroup) && self && !ephemeral)
            co_await storeReceivedMessage(batch, payload, header, sequence, plaintext, isGroup);
        break;
    }
}

// The message and its conversation are written when the batch commits.
QCoro::Task<void> ChatSession::storeReceivedMessage(ReceiveBatch& batch, const MessagePayload& payload,
                                                    const MessageHeader& header, qint64 sequence,
                                                    const QByteArray& plaintext, bool isGroup)
{
    // Copied before the waits below, during which m_identity may change. The reference parameters
    // must outlive those waits as well; handlePayload sees to that by awaiting this call while its
    // own frame holds them.
    const UserID me = m_identity->userID;
    QPointer<ChatSession> self(this);
    IncomingMessage incoming;
    if (isGroup) {
        // Membership is judged by the locally stored chain. A message from somebody outside it is
        // dropped without a row.
        if (!co_await isGroupMember(header.conversationID, header.senderUserID))
            co_return;
        incoming.conversationKind = ConversationKind::group;
    } else {
        // A direct conversation's id is derived from its two users, so another person's message
        // must carry the id that belongs to the two of us; otherwise it could land in a foreign
        // conversation. Messages from our own devices are exempt, as their sender does not reveal
        // the other side; directPeer works that out.
        if (header.senderUserID != me && header.conversationID != Conversation::directID(me, header.senderUserID))
            co_return;
        // A stored message also outdates the typing signals sent before it. One sent at 1000 ms
        // sets the device's mark to at least 1000000, and handleTyping drops sequences up to that.
        // The maximum keeps an older message from lowering the mark, and the reference must not be
        // used after the next wait, as the hash may change.
        auto& seen = m_receivedTypingSequence[header.senderDeviceID];
        seen = std::max(seen, microsOf(header.sentAtMillis));
        incoming.peer = co_await directPeer(header.conversationID, header.senderUserID);
        incoming.conversationKind = ConversationKind::direct;
    }
    if (!self)
        co_return;

    MessageRecord& record = incoming.record;
    record.msgID = header.messageID;
    record.convID = header.conversationID;
    record.senderUserID = header.senderUserID;
    record.senderDeviceID = header.senderDeviceID;
    record.envID = sequence;
    record.receivedAt = now();
    // The send time is the sender's word: a clock ahead of ours (or a peer lying) would keep the
    // message below every later one and its conversation on top of the list.
    record.sentAt = std::min(header.sentAtMillis, record.receivedAt);
    record.kind = MessagePayload::rawValue(payload.t);
    record.body = payload.storedBody();
    record.payload = plaintext;
    record.state = MessageState::delivered;
    // A quote with an unreadable id costs the message its reply link, not its place in the
    // timeline.
    if (payload.quote) {
        try {
            record.replyTo = MessageID::fromHex(payload.quote->mid);
        } catch (...) {
        }
    }
    if (payload.mentions)
        record.mentions = payload.mentions->join(QLatin1Char(','));
    // A message from another device of ours arrives like any other but counts as outgoing, and so
    // never as unread.
    record.outgoing = header.senderUserID == me;
    record.verified = true;
    incoming.countsUnread = !record.outgoing;
    incoming.preview = payload.previewText();
    batch.entries.push_back({std::move(incoming), payload, sequence});
}

void ChatSession::handleTyping(const MessagePayload& payload, const MessageHeader& header, qint64 sequence,
                               bool ephemeral, bool isGroup)
{
    const UserID me = m_identity->userID;
    // Typing is taken only as an ephemeral signal with sequence 0, in a direct conversation and
    // from somebody else.
    if (!ephemeral || sequence != 0 || isGroup || header.senderUserID == me)
        return;
    if (header.conversationID != Conversation::directID(me, header.senderUserID))
        return;
    // The age is in seconds. A signal 4 seconds ahead of our clock passes, which allows for clocks
    // that differ, while one that is 9 seconds old is stale and dropped.
    const double age = now() / 1000.0 - header.sentAtMillis / 1000.0;
    if (age < -5.0 || age > 8.0)
        return;
    // Without its own sequence the signal uses its send time in microseconds, the scale of the
    // marks that storeReceivedMessage sets.
    const std::int64_t typingSequence = payload.seq.value_or(microsOf(header.sentAtMillis));
    const auto previous = m_receivedTypingSequence.constFind(header.senderDeviceID);
    // The conditional applies to the whole test: with a mark for this device the sequence must be
    // greater, so a repeat is dropped; without one it must be at least 1.
    if (previous != m_receivedTypingSequence.constEnd() ? typingSequence <= *previous : typingSequence < 1)
        return;
    m_receivedTypingSequence.insert(header.senderDeviceID, typingSequence);
    // A payload that does not say whether typing is active counts as active.
    post(SessionEvents::Typing{header.senderUserID, header.senderDeviceID, header.conversationID,
                               payload.active.value_or(true)});
}

// Keeps one pump at a time. A call while one runs does nothing, whereas a pump already asked to
// stop does not block a new one.
void ChatSession::startAttachmentPump()
{
    if (m_attachmentPump && !m_attachmentPump->stop_requested())
        return;
    std::stop_source stop;
    m_attachmentPump = stop;
    // The session and the stop source are parameters, not captures: captures live in the lambda
    // object, which is destroyed at the end of this statement while the coroutine may still be
    // suspended. Parameters are copied into its frame.
    [](QPointer<ChatSession> session, std::stop_source stop) -> QCoro::Task<void> {
        if (session)
            co_await session->runAttachmentPump();
        // The pump clears the member just when it still holds its own source. If it was stopped
        // and another one started before it ended, the tokens differ and the newer entry stays.
        if (session && session->m_attachmentPump && session->m_attachmentPump->get_token() == stop.get_token())
            session->m_attachmentPump.reset();
    }(QPointer<ChatSession>(this), stop);
}

} // namespace tessarin
