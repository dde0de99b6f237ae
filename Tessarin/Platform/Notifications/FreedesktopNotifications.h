#pragma once

#include "Tessarin/Platform/Notifications/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace tessarin {

// The freedesktop notification service on the session bus, and the launcher entry's count.
// When no service answers, the first failure is logged once and nothing is shown.
class FreedesktopNotifications final : public QObject, public DesktopNotifications {
    Q_OBJECT
public:
    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    QCoro::Task<bool> available() override;
    QCoro::Task<QStringList> capabilities() override;
    QCoro::Task<std::optional<quint32>> show(DesktopNotification notification) override;
    void close(quint32 id) override;
    void setBadge(qint64 count) override;

    // Whether the missing service has been reported.
    bool reportedUnavailable() const { return m_reported; }

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    QCoro::Task<QDBusMessage> call(QDBusMessage message);
    void reportOnce(const QDBusMessage& reply);

    QDBusConnection m_bus;
    std::optional<QStringList> m_capabilities;
    bool m_reported = false;
};

} // namespace tessarin
