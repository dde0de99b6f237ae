// The one way in: authenticate, deduplicate, open and dispatch a delivered envelope, and decide
// whether its sequence is acknowledged.

#include "TessarinKit/Session/ChatSession.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"
#include "TessarinKit/Session/AheadOpenings.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Session/ReceiveBatch.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QElapsedTimer>
#include <QtConcurrent/qtconcurrenttask.h>
#include <QPointer>
#include <QScopeGuard>
#include <QThreadPool>
#include <QThread>

#include <algorithm>

namespace tessarin {

namespace {
constexpr qint64 senderDeviceRefreshMillis = 300 * 1000;
// Main-thread work between two turns of the event loop while a burst is received. A run this
// thread opens itself can come on top of it.
constexpr qint64 yieldAfterMillis = 2;
} // namespace

QCoro::Task<void> ChatSession::acknowledge(qint64 sequence)
{
    if (sequence < 1 || !m_connection || !isConnected(m_connection->currentState()))
        co_return;
    std::shared_ptr<ChatConnection> connection = m_connection;
    try {
        co_await connection->ack(static_cast<quint64>(sequence));
    } catch (...) {
    }
}

QCoro::Task<ChatSession::SenderDevice> ChatSession::senderDeviceVerified(const MessageHeader& header)
{
    auto listed = [this, &header] {
        for (const PeerDeviceRecord& device : m_store.fetchPeerDevices(header.senderUserID)) {
            if (device.deviceID == header.senderDeviceID)
                return true;
        }
        return false;
    };
    if (listed())
        co_return SenderDevice::verified;
    // A device that joined after the last lookup: refresh the directory once, and for each
    // device at most once per interval, so a revoked device's mail costs no fetch per delivery.
    const DeviceID device = header.senderDeviceID;
    const auto last = m_senderDeviceRefreshes.constFind(device);
    if (last != m_senderDeviceRefreshes.constEnd() && now() - last->at < senderDeviceRefreshMillis)
        co_return last->reached ? SenderDevice::refused : SenderDevice::unknown;
    QPointer<ChatSession> self(this);
    bool reached = true;
    try {
        co_await lookUpPeer(header.senderUserID);
    } catch (...) {
        reached = false;
    }
    if (!self)
        co_return SenderDevice::unknown;
    m_senderDeviceRefreshes.insert(device, SenderDeviceRefresh{now(), reached});
    if (!reached)
        co_return SenderDevice::unknown;
    co_return listed() ? SenderDevice::verified : SenderDevice::refused;
}

std::optional<QByteArray> ChatSession::openBody(const Envelope& envelope, const MessageHeader& header,
                                                const ContactRecord& contact, const QByteArray& wrap,
                                                const DeviceID& device) const
{
    const auto ephemeralKey = crypto::X25519PublicKey::fromRaw(header.senderEphemeralPub);
    const auto senderAgreementKey = crypto::X25519PublicKey::fromRaw(contact.ikDhPub);
    QList<std::uint32_t> ids = m_retainedSPKKeys.keys();
    std::sort(ids.begin(), ids.end(), std::greater<>());
    std::optional<crypto::SymmetricKey> messageKey;
    for (const std::uint32_t id : ids) {
        const auto key = m_retainedSPKKeys.constFind(id);
        if (key == m_retainedSPKKeys.constEnd())
            continue;
        try {
            messageKey = MessageCrypto::unwrap(wrap, *key, ephemeralKey, senderAgreementKey, envelope.hdr, device, id);
            break;
        } catch (...) {
        }
    }
    if (!messageKey) {
        qCCritical(log::session).noquote() << QString::fromUtf8("已尝试全部保留的 SPK 仍解不开 wrap，已丢弃");
        return std::nullopt;
    }
    return MessageCrypto::openBody(*messageKey, envelope.hdr, envelope.ct);
}

QCoro::Task<void> ChatSession::receive(Envelope envelope, qint64 sequence)
{
    QList<Frame::Deliver> one;
    one.append(Frame::Deliver{sequence, std::move(envelope)});
    co_await receiveBatch(std::move(one));
}

std::shared_ptr<AheadOpenings> ChatSession::openAhead(QList<Frame::Deliver> deliveries)
{
    if (!m_identity || deliveries.isEmpty())
        return nullptr;
    auto openings = std::make_shared<AheadOpenings>(std::move(deliveries), m_store, m_identity->deviceID,
                                                    m_retainedSPKKeys);
    // Each task takes the next run no one has taken until none is left. One core stays for this
    // thread; the commit thread writes many messages a statement and mostly waits for the disk.
    const int tasks = std::clamp(QThread::idealThreadCount() - 1, 1, int(openings->runCount()));
    for (int task = 0; task < tasks; ++task)
        QThreadPool::globalInstance()->start([openings] {
            while (openings->openNext()) {
            }
        });
    return openings;
}

QCoro::Task<void> ChatSession::receiveBatch(QList<Frame::Deliver> deliveries, WaitingDeliveries waiting)
{
    QPointer<ChatSession> self(this);
    ReceiveBatch batch;
    std::shared_ptr<AheadOpenings> openings = openAhead(deliveries);
    const auto stopOpening = qScopeGuard([&openings] {
        if (openings)
            openings->stop();
    });
    AheadOpenings::Run opened;
    // The store reads of each delivery are short; the loop still lets the event loop run now
    // and then, so a long burst never holds the main thread for a frame.
    QElapsedTimer& running = batch.working;
    for (qsizetype i = 0; i < deliveries.size(); ++i) {
        const std::size_t run = std::size_t(i / AheadOpenings::runLength);
        const std::size_t inRun = std::size_t(i % AheadOpenings::runLength);
        if (inRun == 0) {
            opened.clear();
            if (openings && run < openings->runCount()) {
                QFuture<AheadOpenings::Run> next = openings->run(run);
                // Rather than wait, this thread opens a run no one has taken yet.
                while (!next.isFinished() && running.elapsed() < yieldAfterMillis && openings->openNext()) {
                }
                if (!next.isFinished()) {
                    co_await next;
                    if (!self)
                        co_return;
                    running.restart();
                }
                if (next.resultCount() > 0)
                    opened = next.result();
            }
        }
        batch.opened = inRun < opened.size() ? std::move(opened[inRun]) : std::nullopt;
        co_await receiveInto(batch, std::move(deliveries[i].envelope), deliveries[i].envID);
        if (!self)
            co_return; // nothing waiting was acknowledged; the server delivers it again
        // The messages so far are written while the next ones are taken in. One commit runs at a
        // time and is announced and acknowledged once it ended, before the next starts, so
        // commits and acknowledgements keep the deliveries' order. This thread never waits for
        // it here: what arrives meanwhile goes to the next commit, larger when the disk is slow.
        if (batch.committing && batch.committing->outcomes.isFinished()) {
            co_await finishCommit(batch, true);
            if (!self)
                co_return;
        }
        if (!batch.committing && batch.entries.size() >= ReceiveBatch::commitAfter)
            startCommit(batch);
        if (running.elapsed() >= yieldAfterMillis) {
            co_await yieldToEventLoop();
            if (!self)
                co_return;
            running.restart();
        }
        // The deliveries that came meanwhile are opened while the commits of these end, rather
        // than after them, when the cores that open would wait for the last commit.
        if (i + 1 == deliveries.size() && waiting) {
            QList<Frame::Deliver> next = waiting();
            if (next.isEmpty())
                break;
            deliveries = std::move(next);
            if (openings)
                openings->stop();
            openings = openAhead(deliveries);
            i = -1;
        }
    }
    co_await commitReceived(batch, true);
}

void ChatSession::startCommit(ReceiveBatch& batch)
{
    if (batch.entries.empty())
        return;
    ReceiveBatch::Commit commit{std::exchange(batch.entries, {}), {}};
    std::vector<IncomingMessage> messages;
    messages.reserve(commit.entries.size());
    for (const ReceiveBatch::Entry& entry : commit.entries)
        messages.push_back(entry.message);
    // The commit waits for the disk on a thread of its own, so it never queues behind the
    // openings; the main thread goes on meanwhile.
    ChatStore* store = &m_store;
    auto insert = [store, messages = std::move(messages)] { return store->insertIncomingMessages(messages); };
    commit.outcomes = QtConcurrent::task(&offMainThreadValue<decltype(insert)>)
                          .withArguments(std::move(insert))
                          .onThreadPool(*m_receiveCommits)
                          .spawn();
    batch.committing = std::move(commit);
}

QCoro::Task<void> ChatSession::commitReceived(ReceiveBatch& batch, bool acknowledges)
{
    QPointer<ChatSession> self(this);
    co_await finishCommit(batch, acknowledges);
    if (!self)
        co_return;
    startCommit(batch);
    co_await finishCommit(batch, acknowledges);
}

QCoro::Task<void> ChatSession::finishCommit(ReceiveBatch& batch, bool acknowledges)
{
    if (!batch.committing)
        co_return;
    ReceiveBatch::Commit commit = std::move(*batch.committing);
    batch.committing.reset();
    QPointer<ChatSession> self(this);
    OffMainThreadOutcome<std::vector<IncomingMessage::Outcome>> outcome = co_await commit.outcomes;
    if (!self)
        co_return;
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    const std::vector<IncomingMessage::Outcome> outcomes = std::move(*outcome.first);
    const std::vector<ReceiveBatch::Entry>& entries = commit.entries;

    using Kind = IncomingMessage::Outcome::Kind;
    if (std::any_of(outcomes.begin(), outcomes.end(), [](const auto& outcome) { return outcome.kind == Kind::stored; }))
        Q_EMIT storeChanged();
    std::exception_ptr firstFailure;
    QElapsedTimer& running = batch.working;
    for (size_t i = 0; i < entries.size() && self; ++i) {
        if (running.elapsed() >= yieldAfterMillis) {
            co_await yieldToEventLoop();
            if (!self)
                co_return;
            running.restart();
        }
        const ReceiveBatch::Entry& entry = entries[i];
        switch (outcomes[i].kind) {
        case Kind::stored:
            co_await recordIncomingAttachments(entry.payload, entry.message.record);
            if (!self)
                co_return;
            post(SessionEvents::MessageReceived{entry.message.record});
            [[fallthrough]];
        case Kind::cleared:
        case Kind::duplicate:
            if (acknowledges)
                co_await acknowledge(entry.sequence);
            break;
        case Kind::failed:
            if (!firstFailure)
                firstFailure = outcomes[i].error;
            if (acknowledges) {
                try {
                    std::rethrow_exception(outcomes[i].error);
                } catch (const std::exception& error) {
                    qCCritical(log::session).noquote()
                        << QString::fromUtf8("处理收到的消息失败: %1").arg(QString::fromUtf8(error.what()));
                }
            }
            break;
        }
    }
    if (firstFailure && !acknowledges)
        std::rethrow_exception(firstFailure);
}

QCoro::Task<void> ChatSession::receiveInto(ReceiveBatch& batch, Envelope envelope, qint64 sequence)
{
    const std::optional<OpenedEnvelope> opened = std::exchange(batch.opened, std::nullopt);
    if (!m_identity)
        co_return;
    const LocalIdentity identity = *m_identity;
    QPointer<ChatSession> self(this);
    std::optional<QString> unknownKind;
    try {
        const MessageHeader header = MessageHeader::parse(envelope.hdr);
        if (header.senderDeviceID == identity.deviceID)
            co_return;

        // One read for what the steps below ask of the store; it stays valid up to the first
        // suspension, and every path that suspends before using a part reads that part again.
        ReceiveChecks checks = opened && ReceiveBatch::checksReadAheadHold(*opened, m_store.peerKeysGeneration())
            ? opened->checks
            : m_store.fetchReceiveChecks(header.senderUserID, header.senderDeviceID, header.messageID,
                                         header.conversationID, sequence);
        if (!checks.sender) {
            qCInfo(log::session).noquote()
                << QString::fromUtf8("首次收到 %1 的消息，拉取并固定其身份").arg(header.senderUserID.shortHex());
            try {
                DirectoryDTO directory = co_await m_api.directory(header.senderUserID);
                co_await verifiedPeer(header.senderUserID, std::move(directory));
            } catch (...) {
            }
            if (!self)
                co_return;
            checks = m_store.fetchReceiveChecks(header.senderUserID, header.senderDeviceID, header.messageID,
                                                header.conversationID, sequence);
            if (!checks.sender) {
                qCCritical(log::session).noquote()
                    << QString::fromUtf8("无法获取发送者身份，已丢弃 %1").arg(header.senderUserID.shortHex());
                co_return;
            }
        }

        const std::optional<ContactRecord> contact = checks.sender;
        // Work done ahead counts only with the keys the contact has now.
        const bool openedWithTheseKeys =
            opened && opened->ikSigPub == contact->ikSigPub && opened->ikDhPub == contact->ikDhPub;
        const bool signatureValid = openedWithTheseKeys
            ? opened->signatureValid
            : MessageCrypto::verify(envelope.sig, envelope.hdr, envelope.ct,
                                    crypto::Ed25519PublicKey::fromRaw(contact->ikSigPub));
        if (!signatureValid) {
            qCCritical(log::session).noquote() << QString::fromUtf8("信封验签失败，已丢弃");
            co_return;
        }

        if (checks.messageStored) {
            co_await acknowledge(sequence);
            co_return;
        }

        const std::optional<QByteArray> wrap = envelope.wrap(identity.deviceID);
        if (!wrap)
            co_return;

        // The identity key vouches for the account; the sending device must be one of the
        // account's verified devices too.
        SenderDevice sender = SenderDevice::verified;
        if (!checks.senderDeviceListed) {
            sender = co_await senderDeviceVerified(header);
            if (!self)
                co_return;
        }
        if (sender != SenderDevice::verified) {
            // Refused after a refresh: it would be refused on every delivery, so it is taken
            // off the server. Without an answer from the directory it waits for a later one.
            if (sender == SenderDevice::refused) {
                if (!m_refusedSenderDevicesLogged.contains(header.senderDeviceID)) {
                    m_refusedSenderDevicesLogged.insert(header.senderDeviceID);
                    qCCritical(log::session).noquote() << QString::fromUtf8("发送设备不在对方已验证的设备中，已丢弃 %1")
                                                              .arg(header.senderDeviceID.shortHex());
                }
                co_await acknowledge(sequence);
            }
            co_return;
        }

        const bool openedAhead =
            openedWithTheseKeys && opened->plaintext && m_retainedSPKKeys.contains(*opened->spkID);
        const std::optional<QByteArray> opening =
            openedAhead ? opened->plaintext : openBody(envelope, header, *contact, *wrap, identity.deviceID);
        if (!opening)
            co_return;
        const QByteArray plaintext = *opening;
        const MessagePayload payload =
            openedAhead && opened->payload ? *opened->payload : MessagePayload::decode(plaintext);

        if (payload.isViewedStateReceipt()) {
            if (header.senderUserID != identity.userID) {
                co_await acknowledge(sequence);
                co_return;
            }
            if (!MessageCrypto::verify(envelope.sig, envelope.hdr, envelope.ct, identity.ikSig.publicKey()))
                co_return;
        } else if (sequence >= 1
                   && (checks.senderDeviceListed ? checks.envelopeCleared
                                                 : m_store.isEnvelopeCleared(header.conversationID, sequence))) {
            co_await acknowledge(sequence);
            co_return;
        }

        // Anything but a plain message may read what the waiting messages would change.
        if (!ReceiveBatch::defers(payload.t)) {
            co_await commitReceived(batch, true);
            if (!self)
                co_return;
        }
        co_await handlePayload(batch, payload, header, sequence, plaintext,
                               header.messageClass == Proto::MessageClass::ephemeral);
        // A message waiting in the batch is acknowledged after its commit.
        if (self && !batch.holds(header.messageID))
            co_await acknowledge(sequence);
    } catch (const MessagePayload::DecodeError& error) {
        if (error.kind() == MessagePayload::DecodeError::Kind::unknownKind)
            unknownKind = error.rawKind();
        else
            qCCritical(log::session).noquote() << QString::fromUtf8("处理收到的消息失败: %1").arg(error.description());
    } catch (const std::exception& error) {
        qCCritical(log::session).noquote()
            << QString::fromUtf8("处理收到的消息失败: %1").arg(QString::fromUtf8(error.what()));
    }
    // A kind added by a newer peer is consumed and ignored.
    if (unknownKind && self) {
        co_await acknowledge(sequence);
        qCInfo(log::session).noquote() << QString::fromUtf8("忽略未知载荷类型: %1").arg(*unknownKind);
    }
}

} // namespace tessarin
