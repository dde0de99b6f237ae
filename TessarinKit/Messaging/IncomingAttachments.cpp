// Recording the attachments of received messages and the automatic download loop.

#include "TessarinKit/Messaging/AttachmentService.h"

#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

QCoro::Task<void> AttachmentService::recordIncomingAttachments(MessagePayload payload, MessageRecord message)
{
    if (!payload.att || payload.att->isEmpty())
        co_return;
    const qint64 at = now();
    qint64 index = -1;
    for (const MessagePayload::Attachment& descriptor : *payload.att) {
        ++index;
        std::optional<BlobID> blobID;
        try {
            blobID = BlobID::fromHex(descriptor.blobId);
        } catch (const std::exception&) {
            continue;
        }
        std::optional<AttachmentRecord> existing;
        try {
            existing = m_store.fetchAttachment(*blobID);
        } catch (const std::exception&) {
        }
        AttachmentRecord record = recordOf(descriptor, *blobID, message.msgID, message.convID, index, at);
        record.localPath = existing ? existing->localPath : std::nullopt;
        record.thumbPath = existing ? existing->thumbPath : std::nullopt;
        record.state = existing && existing->localPath ? existing->state : AttachmentState::pending;
        try {
            m_store.saveAttachment(record);
        } catch (const std::exception&) {
        }
        if (descriptor.thumb && !record.thumbPath)
            scheduleThumbnailFetch(*descriptor.thumb, *blobID);
    }
    m_session.startAttachmentPump();
}

QCoro::Task<void> AttachmentService::runAttachmentPump(std::stop_token stop)
{
    QPointer<AttachmentService> self(this);
    for (;;) {
        if (stop.stop_requested() || !self)
            co_return;
        const bool files = m_session.automaticFileDownloads();
        const std::optional<qint64> maximum = m_session.automaticFileMaximumBytes();
        const bool viewed = m_session.automaticViewedDownloads();
        std::vector<AttachmentRecord> candidates;
        try {
            candidates = m_store.fetchPendingTransfers(files, maximum, viewed, 1);
        } catch (const std::exception&) {
            co_return;
        }
        // The query does not suspend, so the settings cannot change between it and the download.
        if (candidates.empty() || stop.stop_requested())
            co_return;
        const BlobID blobID = candidates.front().blobID;
        std::exception_ptr failure;
        try {
            const QCoro::Task<void> opening = openAttachment(blobID, stop);
            co_await opening;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        if (!self)
            co_return;
        // openAttachment has recorded what happened. An expired blob or one that can never be
        // opened does not hold up the others; anything else (the network, the disk, a stop)
        // ends this run and the attachment waits for the next one.
        markFailed(blobID, failure);
        if (AttachmentError::isGone(failure) || isPermanentFailure(failure))
            continue;
        markRetryable(blobID, failure);
        co_return;
    }
}

} // namespace tessarin
