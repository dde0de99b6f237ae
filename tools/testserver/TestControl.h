#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tessarin::testserver {

// Switches that only tests use: a log of the REST calls, injected faults and the mode that
// serves every moments post to everyone. The server consults it only when test control was
// enabled in its options; otherwise none of this exists.
class TestControl : public QObject {
    Q_OBJECT
public:
    struct LoggedRequest {
        QString method;
        QString path;
        int status = 0;
    };
    enum class DeliveryFault { None, Drop, Delay };

    explicit TestControl(QObject* parent = nullptr) : QObject(parent) {}

    // REST calls in arrival order, with the status they were answered with.
    QList<LoggedRequest> requestLog() const { return m_log; }
    void clearRequestLog() { m_log.clear(); }
    void logRequest(LoggedRequest entry) { m_log.append(std::move(entry)); }

    // The next `times` calls of `method` on `path` (exact path) are answered with `status` and
    // the error code `code` instead of being handled.
    void failCalls(const QString& method, const QString& path, int status, const QString& code, int times = 1);
    struct InjectedFailure {
        int status;
        QString code;
    };
    std::optional<InjectedFailure> takeFailure(const QString& method, const QString& path);

    // The next `times` calls of `method` on `path` are handled, but their answer is lost: the
    // connection closes before it is written.
    void loseAnswers(const QString& method, const QString& path, int times = 1);
    bool takeLostAnswer(const QString& method, const QString& path);
    // Calls of `method` on `path` are handled, but their answers wait until releaseAnswers(),
    // as a slow server's would. A `path` ending in "*" holds every path that starts with the rest.
    void holdAnswers(const QString& method, const QString& path) { m_held = {method, path}; }
    bool holdsAnswers(const QString& method, const QString& path) const
    {
        if (!m_held || m_held->method != method)
            return false;
        if (m_held->path.endsWith(QLatin1Char('*')))
            return path.startsWith(QStringView(m_held->path).chopped(1));
        return m_held->path == path;
    }
    // Writes the held answers; later calls are answered at once again.
    void releaseAnswers()
    {
        m_held.reset();
        Q_EMIT releaseAnswersRequested();
    }
    // Calls are handled and answered normally again.
    void clearFailures()
    {
        m_failures.clear();
        m_lostAnswers.clear();
    }

    // WebSocket upgrades are answered with this status (0: upgrades are handled normally).
    void refuseUpgrades(int status) { m_refuseUpgradeStatus = status; }
    int refusedUpgradeStatus() const { return m_refuseUpgradeStatus; }

    // Live deliveries to one device are dropped (they stay queued for the next connect) or
    // held back for `delayMs` milliseconds.
    void setDeliveryFault(const QString& deviceId, DeliveryFault fault, int delayMs = 0);
    DeliveryFault deliveryFault(const QString& deviceId) const;
    int deliveryDelay(const QString& deviceId) const;

    // Favorite blobs (kind 3) of one account beyond this many bytes in all are refused with 507
    // "user_quota" when their upload begins; negative: no quota.
    void setFavoriteQuotaBytes(qint64 bytes) { m_favoriteQuota = bytes; }
    qint64 favoriteQuotaBytes() const { return m_favoriteQuota; }

    bool serveEveryPostToEveryone() const { return m_serveAllPosts; }
    void setServeEveryPostToEveryone(bool on) { m_serveAllPosts = on; }

Q_SIGNALS:
    // Requests to act on live state; the server connects these to the parts that own it.
    void dropSocketRequested(const QString& deviceId);
    void expireBlobRequested(const QString& blobId);
    void corruptBlobRequested(const QString& blobId);
    void injectGroupOpRequested(const QString& convId, const QByteArray& op);
    void releaseAnswersRequested();

public:
    void dropSocket(const QString& deviceId) { Q_EMIT dropSocketRequested(deviceId.toLower()); }
    void expireBlob(const QString& blobId) { Q_EMIT expireBlobRequested(blobId.toLower()); }
    void corruptBlob(const QString& blobId) { Q_EMIT corruptBlobRequested(blobId.toLower()); }
    // Appends an operation to a group's chain without any of the server's checks, as a faulty or
    // hostile server would serve it.
    void injectGroupOp(const QString& convId, const QByteArray& op) { Q_EMIT injectGroupOpRequested(convId.toLower(), op); }

private:
    struct PendingFailure {
        QString method;
        QString path;
        int status;
        QString code;
        int remaining;
    };
    QList<LoggedRequest> m_log;
    QList<PendingFailure> m_failures;
    struct LostAnswers {
        QString method;
        QString path;
        int remaining;
    };
    QList<LostAnswers> m_lostAnswers;
    struct HeldAnswers {
        QString method;
        QString path;
    };
    std::optional<HeldAnswers> m_held;
    int m_refuseUpgradeStatus = 0;
    struct DeviceFault {
        DeliveryFault fault = DeliveryFault::None;
        int delayMs = 0;
    };
    QHash<QString, DeviceFault> m_deliveryFaults;
    bool m_serveAllPosts = false;
    qint64 m_favoriteQuota = -1;
};

} // namespace tessarin::testserver
