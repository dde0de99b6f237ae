// The one way out: seal once, wrap per device, sign, store, write; and the outbox flush.

#include "TessarinKit/Session/ChatSession.h"

#include "Platform/Crypto/SymmetricKey.h"
#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/Payload/PushPayload.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Session/StoreWork.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QDateTime>
#include <QPointer>
#include <QTextBoundaryFinder>

namespace tessarin {

namespace {

// Upper bound on recipients per envelope. A longer list is refused before anything is sealed,
// since every device adds one wrap to the envelope.
constexpr qsizetype maxDevices = 256;
constexpr qsizetype maxPreviewCharacters = 120;
// Limits only the rows asked of fetchOutbox. Control entries are added on top, so one flush may
// write more than this.
constexpr int flushLimit = 50;

// The first `limit` user-perceived characters.
QString firstCharacters(const QString& text, qsizetype limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Counts grapheme boundaries, so an emoji or accented letter built from several code units is
    // not cut in half. With a limit of 3, "abcd" stops at position 3 and gives "abc", while "ab"
    // runs out of boundaries at a count of 2 and comes back whole.
    while (count < limit && finder.toNextBoundary() >= 0)
        ++count;
    return count < limit || finder.position() < 0 ? text : text.left(finder.position());
}

// The preview text of a push part. The body of a payload is shown only for texts: other
// kinds carry nested records in it (moments keys, profile keys) that must never leave the
// sealed body.
std::optional<QString> pushPreviewText(const MessagePayload& payload, const std::optional<QString>& pushText)
{
    // A text given by the caller wins for every payload kind. An empty one also wins here, and
    // send then leaves the push part out.
    if (pushText)
        return pushText;
    if (payload.t == MessagePayload::Kind::text && payload.b)
        return payload.b;
    // A text without a body ends here with no preview, so that previewText() is asked only for the
    // other kinds.
    if (payload.t == MessagePayload::Kind::text)
        return std::nullopt;
    return payload.previewText();
}

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// Seals the payload under one new key, wraps that key for each device, then takes one of three
// ways out. A live-only message is written or throws, an ephemeral one is written if there is a
// connection, and any other is stored first and then handed to transmitStored. Only the last way
// touches the store.
QCoro::Task<MessageID> ChatSession::send(MessagePayload payload, ConversationID conversationID,
                                         QList<VerifiedDevice> devices, SendOptions options)
{
    if (!m_identity)
        throw SessionError::notRegistered();
    const LocalIdentity identity = *m_identity;
    if (devices.size() > maxDevices)
        throw SessionError::tooManyRecipients(devices.size());

    // A resend keeps the id and time of its stored record, so the new envelope belongs to the same
    // message and no second one appears.
    const qint64 sentAtMillis = options.existing ? options.existing->sentAt : now();
    const MessageID messageID = options.existing
        ? options.existing->msgID
        : MessageID::timeOrdered(QDateTime::fromMSecsSinceEpoch(sentAtMillis, Qt::UTC));

    const QByteArray plaintext = payload.encode();
    // Both keys are new on each call, also for a resend through options.existing. Two envelopes
    // for the same message id therefore share no key.
    const crypto::SymmetricKey messageKey = crypto::SymmetricKey::random();
    const crypto::X25519PrivateKey ephemeral = crypto::X25519PrivateKey::generate();

    MessageHeader header;
    header.messageClass = options.messageClass;
    header.flags = options.push ? Proto::Flags::pushPart : Proto::Flags();
    header.conversationID = conversationID;
    header.messageID = messageID;
    header.senderUserID = identity.userID;
    header.senderDeviceID = identity.deviceID;
    header.sentAtMillis = sentAtMillis;
    header.senderEphemeralPub = ephemeral.publicKey().raw();
    for (const auto& [type, value] : options.extensions)
        header.setTLV(type, value);
    // Sealing, signing, the push part and the wraps all take these exact bytes. Every header field
    // and extension must be set before this line, because a later change would not reach the
    // envelope.
    const QByteArray headerBytes = header.encode();

    Envelope envelope;
    envelope.hdr = headerBytes;
    envelope.ct = MessageCrypto::sealBody(messageKey, headerBytes, plaintext);
    // The signature takes the sealed body as input, so it can only be made after sealBody.
    envelope.sig = MessageCrypto::sign(headerBytes, envelope.ct, identity.ikSig);
    if (options.push) {
        const std::optional<QString> text = pushPreviewText(payload, options.pushText);
        if (text && !text->isEmpty()) {
            // Only the cut preview goes into the push part, sealed under the same message key as
            // the body. The two ids travel as hex strings.
            const PushPayload preview{identity.username, std::nullopt, firstCharacters(*text, maxPreviewCharacters),
                                      conversationID.hex(), messageID.hex(), payload.pushKind()};
            envelope.push = MessageCrypto::sealPush(messageKey, headerBytes, preview.encode());
        }
    }
    for (const VerifiedDevice& device : devices) {
        // The body is sealed once, and only the small message key is repeated per device. Each
        // wrap takes the device id and prekey id along with that device's prekey.
        envelope.wraps.append(Wrap{device.deviceID,
                                   MessageCrypto::wrap(messageKey, ephemeral, identity.ikDh, device.spkPub, headerBytes,
                                                       device.deviceID, device.spkID)});
    }
    const QByteArray envelopeBytes = envelope.encode();

    // The session can be destroyed during any co_await below. After each one, this pointer must be
    // tested before a member is touched.
    QPointer<ChatSession> self(this);
    if (options.liveOnly) {
        std::shared_ptr<ChatConnection> connection = m_connection;
        // A live-only message has no outbox to fall back on, so the caller must learn at once that
        // it cannot go out.
        if (!connection || !isConnected(connection->currentState()))
            throw SessionError::notConnected();
        // The last argument selects the ephemeral frame, whatever message class the header
        // carries.
        co_await writeEnvelope(connection, envelopeBytes, true);
        co_return messageID;
    }
    if (options.messageClass == Proto::MessageClass::ephemeral) {
        std::shared_ptr<ChatConnection> connection = m_connection;
        // Without a connection the message is dropped and its id is returned all the same. The
        // local pointer keeps the connection alive until the write ends, even if the session takes
        // a new one meanwhile.
        if (connection)
            co_await writeEnvelope(connection, envelopeBytes);
        co_return messageID;
    }

    // Persistent: stored before the first write, so nothing is lost when the write fails.
    OutboxRecord row;
    row.msgID = messageID;
    row.convID = conversationID;
    row.envelope = envelopeBytes;
    row.createdAt = sentAtMillis;
    std::optional<MessageRecord> newRecord;
    // A record is built only for a new message that is not control. The last branch of storeIt
    // dereferences it, so the two conditions must stay in step.
    if (!payload.isControl() && !options.existing) {
        MessageRecord record;
        record.msgID = messageID;
        record.convID = conversationID;
        record.senderUserID = identity.userID;
        record.senderDeviceID = identity.deviceID;
        record.sentAt = sentAtMillis;
        record.receivedAt = sentAtMillis;
        record.kind = MessagePayload::rawValue(payload.t);
        record.body = payload.storedBody();
        // The encoded payload is kept because deliverMessage seals from it when a text has no
        // outbox row.
        record.payload = plaintext;
        record.state = MessageState::pending;
        record.outgoing = true;
        record.verified = true;
        newRecord = std::move(record);
    }
    // The writes wait for the disk off the main thread, in the same order and transactions.
    ChatStore* store = &m_store;
    // Everything is captured by value, and now() is read here, because the lambda runs on another
    // thread and must not read session members there.
    auto storeIt = [store, row, newRecord, control = payload.isControl(), existing = options.existing.has_value(),
                    preview = payload.previewText(), kind = options.peer ? ConversationKind::direct : ConversationKind::group,
                    peer = options.peer, at = now()] {
        if (control) {
            store->enqueueControlMessage(row);
        } else if (existing) {
            // Checked and queued in one write: only an outgoing, unrecalled message of this
            // conversation goes back to pending with its envelope.
            store->enqueueOutbox(row);
        } else {
            // The conversation must exist before its message, and the outbox row comes last, once
            // there is a message for it to refer to.
            store->ensureConversation(row.convID, kind, peer, at);
            store->storeMessage(*newRecord, false, preview);
            store->saveOutbox(row);
        }
    };
    QCoro::Task<void> storing = onStoreWorker(std::move(storeIt));
    // If this throws, nothing has been written to the connection yet.
    co_await std::move(storing);
    if (self)
        Q_EMIT storeChanged();
    // The message is already in the outbox, so its id is still a valid answer when the session has
    // gone.
    if (!self)
        co_return messageID;
    co_await transmitStored(m_connection, envelope, messageID, options.existing.has_value());
    co_return messageID;
}

// Writes an envelope that is already stored. A failed write is logged and recorded but not thrown,
// since the outbox row remains for a later flush. The references must stay valid until the task
// ends, which holds because send awaits it directly.
QCoro::Task<void> ChatSession::transmitStored(std::shared_ptr<ChatConnection> connection, const Envelope& envelope,
                                              const MessageID& messageID, bool hadExisting)
{
    if (!connection) {
        // A retry without a connection is shown as failed again, while a new message simply stays
        // pending in the outbox.
        if (hadExisting) {
            m_store.markMessageFailed(messageID);
            Q_EMIT storeChanged();
        }
        co_return;
    }
    QPointer<ChatSession> self(this);
    try {
        co_await writeEnvelope(connection, envelope.encode());
        // The id is noted only if the session still uses the connection that took the write. After
        // a reconnect, a write on the old connection says nothing about the current one.
        if (self && connection == m_connection)
            m_unaccepted.insert(messageID);
    } catch (const std::exception& error) {
        // The store belongs to the session, so nothing can be recorded once the session has gone.
        if (!self)
            co_return;
        qCCritical(log::session).noquote() << QString::fromUtf8("即时发送失败，留待重连补发: %1").arg(errorText(error));
        // A store error here is swallowed, because the message is already stored and the caller
        // should still get its id.
        try {
            m_store.recordSendFailure(messageID, errorText(error), QDateTime::fromMSecsSinceEpoch(now(), Qt::UTC));
        } catch (...) {
        }
        Q_EMIT storeChanged();
    }
}

// A plain function, not a coroutine: it hands back the connection's own task. The caller must
// therefore hold the connection until the await ends, as all callers here do with their own shared
// pointer.
QCoro::Task<void> ChatSession::writeEnvelope(std::shared_ptr<ChatConnection> connection, QByteArray envelopeBytes,
                                             bool ephemeral)
{
    // The connection refuses the write when it is not up, through the task it returns.
    return connection->sendData(ephemeral ? Frame::sendEphemeral(envelopeBytes) : Frame::send(envelopeBytes));
}

// Writes the waiting rows one after another on the connection that was current at the start. No
// row is removed here.
QCoro::Task<void> ChatSession::flushOutbox()
{
    std::shared_ptr<ChatConnection> connection = m_connection;
    if (!connection)
        co_return;
    std::vector<OutboxRecord> rows;
    try {
        std::vector<OutboxRecord> control = m_store.controlOutboxEntries();
        rows = m_store.fetchOutbox(flushLimit);
        // Control entries go after the limited rows: 50 rows and 3 control entries give 53 writes.
        rows.insert(rows.end(), control.begin(), control.end());
    } catch (const std::exception& error) {
        qCCritical(log::session).noquote() << QString::fromUtf8("读取待发队列失败: %1").arg(errorText(error));
        co_return;
    }
    QPointer<ChatSession> self(this);
    for (const OutboxRecord& row : rows) {
        try {
            // Checked, then written as stored: a resend is byte for byte the first write.
            Envelope::decode(row.envelope);
            co_await writeEnvelope(connection, row.envelope);
            if (self && connection == m_connection)
                m_unaccepted.insert(row.msgID);
        } catch (const std::exception& error) {
            if (!self)
                co_return;
            try {
                m_store.recordSendFailure(row.msgID, errorText(error), QDateTime::fromMSecsSinceEpoch(now(), Qt::UTC));
            } catch (...) {
            }
            // The first failure ends the pass, and the remaining rows stay stored for a later
            // flush.
            co_return;
        }
        // Checked after a successful write too, because the next round would read the session
        // again.
        if (!self)
            co_return;
    }
}

} // namespace tessarin
