#pragma once

#include "TessarinCore/DeviceLink/DeviceLinkSession.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinKit/DeviceLink/LinkPayload.h"
#include "TessarinKit/Session/LocalIdentity.h"
#include "TessarinStorage/Archive/HistoryStats.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <stop_token>

namespace tessarin {

class ChatSession;

// Linking a new device to the account through the server's link sessions, on both devices, and
// the account's device list. Owned by the session (session.deviceLink()); keeps no link state:
// the caller holds the attempt or the authorization between the steps.
//
// New device: makeLinkOffer → awaitLinkHello (the code to compare) → awaitLinkAuthorization →
// importLinkPayload. Signed-in device: acceptLinkOffer (the code) → the user confirms the code
// (authorization.confirmCode()) → sendLinkPayload.
class DeviceLinkService : public QObject {
    Q_OBJECT
public:
    // A fraction from 0 to 1 and a text to show; called on the session's thread.
    using Progress = std::function<void(double fraction, QString text)>;

    struct LinkedDevice {
        enum class Platform { ios, macos, windows, android, unknown };
        DeviceID deviceID;
        Platform platform = Platform::unknown;
        std::optional<QString> name;
        QDateTime createdAt;
        std::optional<QDateTime> lastSeenAt;
        bool online = false;
        bool isCurrent = false;
        bool operator==(const LinkedDevice&) const = default;

        // The exact server text, anything else unknown.
        static Platform platformFromText(const QString& text);
        static QString platformText(Platform platform);
    };

    static constexpr qint64 prekeyLifetimeSeconds = 604800;
    static constexpr int pollIntervalMs = 2000;
    static constexpr qint64 sealChunkSize = 1048576;

    explicit DeviceLinkService(ChatSession& session, QObject* parent = nullptr);

    // New device. The attempt is the caller's and must outlive each call.
    QCoro::Task<DeviceLinkSession::Attempt> makeLinkOffer();
    QCoro::Task<QString> awaitLinkHello(DeviceLinkSession::Attempt& attempt, double timeoutSeconds,
                                        std::stop_token stop = {});
    QCoro::Task<QByteArray> awaitLinkAuthorization(const DeviceLinkSession::Attempt& attempt, double timeoutSeconds,
                                                   std::stop_token stop = {});
    // Returns the number of history messages imported. A failure after the installation was
    // claimed is undone, so that linking can start again; so is a stop asked for before the
    // import returns (OperationCancelled).
    QCoro::Task<qint64> importLinkPayload(const DeviceLinkSession::Attempt& attempt, QByteArray payload,
                                          Progress progress = {}, std::stop_token stop = {});

    // Signed-in device.
    QCoro::Task<DeviceLinkSession::Authorization> acceptLinkOffer(QString text);
    // Refuses (CodeNotConfirmed) before anything is sent unless the user confirmed the code.
    // historyDays: none = everything, 0 = no history. Returns the number of messages packed.
    // A stop asked for before the account material is posted ends it (OperationCancelled)
    // without posting it; a device registered meanwhile is revoked again.
    QCoro::Task<qint64> sendLinkPayload(DeviceLinkSession::Authorization authorization, Proto::Platform platform,
                                        std::optional<int> historyDays, Progress progress = {},
                                        std::stop_token stop = {});

    // The account's devices.
    QCoro::Task<QList<LinkedDevice>> linkedDevices();
    QCoro::Task<void> revokeDevice(DeviceID deviceID);

private:
    // Polls a link session every two seconds until it holds a blob, the deadline passes
    // (timedOut) or the stop token fires (OperationCancelled).
    QCoro::Task<QByteArray> pollLinkSession(SyncItemID session, qint64 deadline, std::stop_token stop);
    QCoro::Task<qint64> importHistory(const LinkPayload& payload, Progress progress);
    struct PackedHistory {
        std::optional<LinkPayload::HistoryRef> ref;
        qint64 messages = 0;
    };
    QCoro::Task<PackedHistory> packHistory(std::optional<int> historyDays, Progress progress);
    QCoro::Task<qint64> adoptAccount(LocalIdentity identity, LinkPayload payload, QUrl serverURL, Progress progress,
                                     std::stop_token stop);
    // Packs the history and posts the sealed account material once the device is registered.
    QCoro::Task<qint64> handOver(const DeviceLinkSession::Authorization& authorization, LinkPayload payload,
                                 std::optional<int> historyDays, Progress progress, std::stop_token stop);
    QCoro::Task<HistoryStats> downloadAndImport(BlobID blobID, LinkPayload::HistoryRef ref, crypto::SymmetricKey key,
                                                QByteArray noncePrefix, QByteArray sha256, QString sealed,
                                                QString plain, Progress progress);
    QCoro::Task<PackedHistory> exportAndUpload(std::optional<int> historyDays, QString archive, QString sealedFile,
                                               Progress progress);
    // Undoes a failed import: identity, keys and account row go; kept history stays.
    QCoro::Task<void> undoImport(UserID userID);

    ChatSession& m_session;
};

} // namespace tessarin
