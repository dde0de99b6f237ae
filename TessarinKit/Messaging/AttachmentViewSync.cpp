// Which attachments were viewed, kept in step between the own devices only: receipts in the
// user's conversation with themself, announced by a background pump and applied once each.

#include "TessarinKit/Messaging/AttachmentService.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

#include <vector>

namespace tessarin {

namespace {

// Used on both ends: the pump asks the store for at most this many ids per receipt, and
// announcedBlobs refuses a receipt with more. Raising it makes a device that still has the lower
// limit drop the larger receipt whole.
constexpr int maxAnnouncedBlobs = 100;

// viewedBlobs must stay unset, because announcedBlobs refuses a request that also carries ids.
MessagePayload snapshotRequest()
{
    MessagePayload payload;
    payload.t = MessagePayload::Kind::receipt;
    payload.requestViewed = true;
    return payload;
}

// The list must hold 1 to 100 distinct ids, or the receiving side refuses the whole receipt. The
// loop in announceAttachmentViews stops before passing an empty one.
MessagePayload announcement(const std::vector<BlobID>& blobs)
{
    MessagePayload payload;
    payload.t = MessagePayload::Kind::receipt;
    QStringList hex;
    for (const BlobID& blob : blobs)
        hex.append(blob.hex());
    payload.viewedBlobs = hex;
    return payload;
}

// Both public keys must match. Sender and receiver both ask this before using a looked-up device
// list, so a list under another identity is not acted on.
bool isOwnIdentity(const VerifiedPeer& own, const LocalIdentity& identity)
{
    return own.ikSigPub == identity.ikSig.publicKey() && own.ikDhPub == identity.ikDh.publicKey();
}

// The announced blob ids: 1 to 100 distinct ids, or none for a snapshot request; nothing when
// the receipt has another shape. A malformed id throws.
std::optional<std::vector<BlobID>> announcedBlobs(const MessagePayload& payload)
{
    if (payload.upTo)
        return std::nullopt;
    // An explicit false is refused, not treated as if the field were absent.
    if (payload.requestViewed) {
        if (!*payload.requestViewed || payload.viewedBlobs)
            return std::nullopt;
        // Empty but present: the caller takes it as a valid request, while nullopt means refused.
        return std::vector<BlobID>();
    }
    if (!payload.viewedBlobs || payload.viewedBlobs->isEmpty() || payload.viewedBlobs->size() > maxAnnouncedBlobs)
        return std::nullopt;
    const QStringList& texts = *payload.viewedBlobs;
    // Compares the texts only. One id written in lower and in upper case passes here as two
    // strings and is caught below, once both have been parsed.
    if (QSet<QString>(texts.cbegin(), texts.cend()).size() != texts.size())
        return std::nullopt;
    std::vector<BlobID> blobs;
    QSet<BlobID> seen;
    for (const QString& text : texts) {
        const BlobID blob = BlobID::fromHex(text);
        if (seen.contains(blob))
            return std::nullopt; // the same id in other letter case
        seen.insert(blob);
        blobs.push_back(blob);
    }
    return blobs;
}

} // namespace

QCoro::Task<void> AttachmentService::markAttachmentViewed(BlobID blobID)
{
    // A file that is not on this device does not count as viewed.
    const std::optional<AttachmentRecord> record = m_store.fetchAttachment(blobID);
    if (!record || record->state != AttachmentState::ready || !record->localPath
        || !vault().fileExists(*record->localPath))
        co_return;
    // Stored before the pump is woken, because the pump reads its work from the store and not from
    // this call.
    m_store.markAttachmentViewed(blobID);
    requestAttachmentViewSync(false);
}

// Passing false leaves an earlier snapshot request standing. At most one pump is registered in
// m_viewPump at a time.
void AttachmentService::requestAttachmentViewSync(bool snapshot)
{
    if (snapshot)
        m_viewSnapshotRequested = true;
    if (m_viewPump)
        return; // the running pump picks the work up
    // Tells a late pump that it has been replaced. If pump 1 is stopped, the count goes to 2 and
    // the next start makes it 3; when pump 1 then ends, it sees 3 instead of 1 and leaves the new
    // pump registered.
    const std::int64_t generation = ++m_viewGeneration;
    std::stop_source stop;
    // Set before the coroutine is called: a QCoro task starts running at once and may finish
    // before the call returns, and its reset has to come after this assignment.
    m_viewPump = stop;
    // Counted as the session's background work, so a shutdown waits for the pump's last request
    // instead of destroying the session under it.
    [](QPointer<AttachmentService> service, std::stop_source stop, std::int64_t generation,
       [[maybe_unused]] std::shared_ptr<ChatSession::BackgroundScope> scope) -> QCoro::Task<void> {
        // The pump gets what it needs as parameters, which live in the coroutine frame. Captures
        // would die with the temporary closure while the pump is still suspended.
        if (service)
            co_await service->syncAttachmentViews(stop.get_token());
        if (service && service->m_viewGeneration == generation)
            service->m_viewPump.reset();
    }(QPointer<AttachmentService>(this), stop, generation, std::make_shared<ChatSession::BackgroundScope>(&m_session));
}

// Stopping is cooperative: the old pump runs on to its next check of the token. Clearing
// m_viewPump lets a new pump start before that, and the raised generation keeps the old one from
// clearing the new entry.
void AttachmentService::stopAttachmentViewSync()
{
    if (m_viewPump)
        m_viewPump->request_stop();
    m_viewPump.reset();
    ++m_viewGeneration;
}

// Nobody awaits the pump for a result, so exceptions end here, including the OperationCancelled of
// a stopped run.
QCoro::Task<void> AttachmentService::syncAttachmentViews(std::stop_token stop)
{
    try {
        const QCoro::Task<void> announcing = announceAttachmentViews(stop);
        co_await announcing;
    } catch (...) {
        qCDebug(log::session).noquote() << QString::fromUtf8("附件查看状态暂未同步，将在下次连接时重试。");
    }
}

QCoro::Task<void> AttachmentService::announceAttachmentViews(std::stop_token stop)
{
    const std::optional<LocalIdentity> identity = m_session.currentIdentity();
    if (!identity)
        throw SessionError::notRegistered();
    // The service can be destroyed during an await, so self is checked after each one before a
    // member is touched.
    QPointer<AttachmentService> self(this);
    const QCoro::Task<VerifiedPeer> looking = m_session.lookUpPeer(identity->userID);
    const VerifiedPeer own = co_await looking;
    if (!self || stop.stop_requested())
        throw OperationCancelled();
    if (!isOwnIdentity(own, *identity))
        co_return;
    QList<VerifiedDevice> devices;
    for (const VerifiedDevice& device : own.devices) {
        if (device.deviceID != identity->deviceID)
            devices.append(device);
    }
    if (devices.isEmpty())
        co_return; // the request and the pending views wait for another device
    const ConversationID conversationID = Conversation::directID(identity->userID, identity->userID);

    if (m_viewSnapshotRequested) {
        m_viewSnapshotRequested = false;
        const QCoro::Task<void> requesting = sendViewReceipt(snapshotRequest(), conversationID, devices);
        co_await requesting;
        if (!self)
            co_return;
    }
    // The store is read again each round, so views marked during a send go out in the same run.
    // Each batch must be marked before the next read, or the same ids would be sent again. With
    // 250 pending, the receipts carry 100, 100 and 50.
    while (!stop.stop_requested()) {
        const std::vector<BlobID> pending = m_store.pendingViewedAnnouncements(maxAnnouncedBlobs);
        if (pending.empty())
            co_return;
        const QCoro::Task<void> sending = sendViewReceipt(announcement(pending), conversationID, devices);
        co_await sending;
        if (!self)
            co_return;
        // Only what the engine took to send; a failed batch stays pending.
        m_store.markViewedAnnounced(pending);
    }
}

// Returning without an exception is what lets the caller mark the batch as announced, so a failed
// send must not be swallowed here.
QCoro::Task<void> AttachmentService::sendViewReceipt(MessagePayload payload, ConversationID conversationID,
                                                     QList<VerifiedDevice> devices)
{
    ChatSession::SendOptions options;
    options.peer = m_session.currentIdentity()->userID;
    const QCoro::Task<MessageID> sending = m_session.send(payload, conversationID, devices, options);
    co_await sending;
}

// The checks on header and payload come first because they need no lookup, and the store is
// written only after the sending device is found in the own device list. A malformed id throws
// before anything is recorded.
QCoro::Task<void> AttachmentService::receiveAttachmentViews(MessagePayload payload, MessageHeader header)
{
    const std::optional<LocalIdentity> identity = m_session.currentIdentity();
    if (!identity)
        throw SessionError::notRegistered();
    const UserID me = identity->userID;
    if (header.messageClass != Proto::MessageClass::persistent || header.senderUserID != me
        || header.senderDeviceID == identity->deviceID || header.conversationID != Conversation::directID(me, me)
        || header.tlvValue(Proto::TLVType::groupEpoch))
        co_return;
    const std::optional<std::vector<BlobID>> blobs = announcedBlobs(payload);
    if (!blobs)
        co_return;
    const bool requestViewed = payload.requestViewed.value_or(false);

    QPointer<AttachmentService> self(this);
    const QCoro::Task<VerifiedPeer> looking = m_session.lookUpPeer(me);
    const VerifiedPeer own = co_await looking;
    if (!self || !isOwnIdentity(own, *identity))
        co_return;
    bool knownDevice = false;
    for (const VerifiedDevice& device : own.devices)
        knownDevice = knownDevice || device.deviceID == header.senderDeviceID;
    if (!knownDevice)
        co_return;

    // Keyed by the message id. A snapshot request passes through here with an empty list, so a
    // repeated one is not answered twice.
    if (!m_store.recordViewedElsewhere(header.messageID, *blobs, requestViewed))
        co_return; // applied before
    // Passes false, since asking for a snapshot in return would make two devices request from each
    // other without end.
    if (requestViewed)
        requestAttachmentViewSync(false);
    if (m_session.automaticViewedDownloads())
        m_session.startAttachmentPump();
}

} // namespace tessarin
