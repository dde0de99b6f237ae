#pragma once

#include "TessarinCore/Connection/Wakeup.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/Messaging/AttachmentError.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Session/VerifiedPeer.h"
#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tessarin {

class ChatSession;
class ChatStore;
class AttachmentVault;
class SessionClock;

// Attachments of chat messages: sending files, pictures, voice messages and image batches as
// sealed blobs, downloading and opening them, thumbnails, recording received attachments and
// the automatic download loop. Owned by the session (session.attachments()) and confined to its
// thread. Every transfer stops at its next chunk when the caller's stop token or the service's
// own stop (session shutdown) fires.
class AttachmentService : public QObject {
    Q_OBJECT
public:
    using Progress = APIClient::Progress;
    // Pictures done and pictures in all.
    using BatchProgress = std::function<void(int done, int total)>;

    // The file that is sealed for a send, and how it is labelled.
    struct PreparedImage {
        QString url;
        QString name;
        std::optional<QString> mime;
        std::optional<QString> scratch; // a re-encoded or cleaned copy, removed when the send ends
        void removeScratch() const;
    };

    static constexpr qint64 sealChunkSize = 1048576;
    static constexpr qint64 thumbnailMaxBytes = 40960;
    static constexpr int maxBatchImages = 9;
    // Stored for an attachment whose blob the server no longer keeps.
    static QString expiredText();

    AttachmentService(ChatSession& session, APIClient& api, ChatStore& store, std::shared_ptr<SessionClock> clock,
                      QObject* parent = nullptr);
    ~AttachmentService() override;

    // Sending. `kind` is image or file; returns the sent message's id.
    QCoro::Task<MessageID> sendFile(QString file, UserID peer, MessagePayload::Kind kind,
                                    std::optional<QString> text = std::nullopt, Progress progress = {},
                                    std::stop_token stop = {});
    QCoro::Task<MessageID> sendFileToGroup(QString file, ConversationID group, MessagePayload::Kind kind,
                                           std::optional<QString> text = std::nullopt, Progress progress = {},
                                           std::stop_token stop = {});
    QCoro::Task<MessageID> sendImageBatch(QStringList urls, std::optional<UserID> peer,
                                          std::optional<ConversationID> group, BatchProgress progress = {},
                                          std::stop_token stop = {});
    QCoro::Task<MessageID> sendVoice(std::optional<UserID> peer, std::optional<ConversationID> group, QString url,
                                     qint64 durationMs, QByteArray waveform, std::stop_token stop = {});
    PreparedImage prepareImage(const QString& file, MessagePayload::Kind kind) const;
    // Never fails: no thumbnail when it cannot be made or uploaded.
    QCoro::Task<std::optional<MessagePayload::Thumb>> uploadThumbnail(QString file, std::stop_token stop = {});

    // Receiving and opening.
    QCoro::Task<void> downloadBlob(MessagePayload::Attachment descriptor, QString destination,
                                   std::stop_token stop = {});
    // A second open of a blob whose open is under way waits for that one instead of downloading
    // the blob again, so the file is written once.
    QCoro::Task<void> openAttachment(BlobID blobID, std::stop_token stop = {});
    void scheduleThumbnailFetch(const MessagePayload::Thumb& thumb, const BlobID& owner);
    bool isFetchingThumbnail(const BlobID& thumbID) const { return m_thumbnailFetches.contains(thumbID); }
    QCoro::Task<std::optional<BlobID>> attachmentBlobID(QString file);
    QCoro::Task<void> recordIncomingAttachments(MessagePayload payload, MessageRecord record);
    // Downloads the pending attachments one after another. A blob that cannot ever be opened
    // (see isPermanentFailure) is marked failed and left to a manual retry while the loop goes on;
    // any other failure ends the run and leaves the attachment pending for the next one.
    QCoro::Task<void> runAttachmentPump(std::stop_token stop);
    // A failure of the blob itself (its digest, header, chunks or descriptor, or a refusal of the
    // server other than a busy or rate answer): downloading it again gives the same result.
    static bool isPermanentFailure(const std::exception_ptr& failure);
    // The extension a picture or voice clip is stored under, from its first bytes: never the
    // sender's name. None when the bytes are of no known picture or audio container.
    static std::optional<QString> sniffedMediaExtension(const QString& file);

    // Stops every transfer under way at its next chunk; later operations run normally.
    void stopTransfers();

    // Viewed state kept in step between the own devices (AttachmentViewSync.cpp). A local view
    // of a file that is on this device is announced to the other own devices by a background
    // pump (one at a time); `snapshot` also asks them for their whole viewed state.
    QCoro::Task<void> markAttachmentViewed(BlobID blobID);
    void requestAttachmentViewSync(bool snapshot);
    // The pump's body; never throws.
    QCoro::Task<void> syncAttachmentViews(std::stop_token stop);
    // A viewed-state receipt from another own device; malformed or foreign ones are ignored.
    QCoro::Task<void> receiveAttachmentViews(MessagePayload payload, MessageHeader header);
    // Ends the running pump (session shutdown); a later request starts a new one.
    void stopAttachmentViewSync();
    bool isSyncingAttachmentViews() const { return m_viewPump.has_value(); }

    static void removeScratchFiles(const QString& first, const QString& second);
    // The descriptor of a sealed blob; `plainSize` is the size of the file that was sealed.
    static MessagePayload::Attachment descriptor(const BlobCodec::Sealed& sealed, qint64 plainSize);

Q_SIGNALS:
    // A thumbnail fetch ended, with or without success.
    void thumbnailFetchEnded(BlobID thumbID);

private:
    // A group when one is given, else the peer. Made outside the coroutines: GCC 12 mishandles
    // braced initialisers inside them.
    struct Recipient {
        std::optional<UserID> peer;
        std::optional<ConversationID> group;
        static Recipient of(const std::optional<UserID>& peer, const std::optional<ConversationID>& group);
    };
    // A payload of the kind carrying the one attachment.
    static MessagePayload attachmentPayload(MessagePayload::Kind kind, const MessagePayload::Attachment& attachment);
    struct Sent {
        MessageID messageID;
        ConversationID conversationID;
    };

    // The sender's own copy of a sent file, in the vault; none when it cannot be made. Runs on a
    // worker.
    static std::optional<QString> keepSentFile(const AttachmentVault& vault, const QString& file, const BlobID& blobID,
                                               const QString& name, const QDateTime& at);
    // Runs on a worker: nothing of the service is touched.
    static PreparedImage prepare(const QString& file, MessagePayload::Kind kind, bool sendsOriginals,
                                 const QString& scratch);
    QCoro::Task<MessageID> sendFileTo(QString file, Recipient recipient, MessagePayload::Kind kind,
                                      std::optional<QString> text, Progress progress, std::stop_token stop);
    // Seals the file into a scratch blob and uploads it; the scratch blob is gone afterwards.
    QCoro::Task<BlobCodec::Sealed> sealAndUpload(QString file, QString label, APIClient::BlobKind kind,
                                                 Progress progress, std::stop_token stop);
    // Sends to a peer's verified devices and the own other devices, or to a group.
    QCoro::Task<Sent> deliver(MessagePayload payload, Recipient recipient);
    // The record of a blob with the descriptor's fields; no path, state pending.
    static AttachmentRecord recordOf(const MessagePayload::Attachment& descriptor, const BlobID& blobID,
                                     const MessageID& messageID, const ConversationID& conversationID, qint64 index,
                                     qint64 at);
    static AttachmentRecord sentRecord(const MessagePayload::Attachment& descriptor, const BlobID& blobID,
                                       const Sent& sent, qint64 index, const std::optional<QString>& localPath,
                                       qint64 at);
    // The pump's steps; every failure is thrown.
    QCoro::Task<void> announceAttachmentViews(std::stop_token stop);
    QCoro::Task<void> sendViewReceipt(MessagePayload payload, ConversationID conversationID,
                                      QList<VerifiedDevice> devices);
    QCoro::Task<void> fetchThumbnail(MessagePayload::Thumb thumb, BlobID thumbID, BlobID owner);
    QCoro::Task<void> downloadAndPlace(BlobID blobID, std::stop_token stop);
    void markFailed(const BlobID& blobID, const std::exception_ptr& failure);
    // Back to pending with the failure's text, for the next automatic run.
    void markRetryable(const BlobID& blobID, const std::exception_ptr& failure);
    std::stop_token serviceStop() const { return m_stop->get_token(); }
    const AttachmentVault& vault() const;
    qint64 now() const;

    ChatSession& m_session;
    APIClient& m_api;
    ChatStore& m_store;
    std::shared_ptr<SessionClock> m_clock;
    std::shared_ptr<std::stop_source> m_stop = std::make_shared<std::stop_source>();
    QSet<BlobID> m_thumbnailFetches;
    QSet<BlobID> m_opening;
    Wakeup m_openEnded;
    std::optional<std::stop_source> m_viewPump;
    std::int64_t m_viewGeneration = 0;
    bool m_viewSnapshotRequested = false;
};

} // namespace tessarin
