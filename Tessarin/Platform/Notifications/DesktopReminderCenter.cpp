#include "Tessarin/Platform/Notifications/ReminderCenter.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

namespace tessarin {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

// Holds the scheduled reminders and the conversations of the delivered ones.
class DesktopReminders final : public QObject, public ReminderCenter {
    Q_OBJECT
public:
    explicit DesktopReminders(std::function<void(const QString&)> open) : m_open(std::move(open))
    {
        QDBusConnection::sessionBus().connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                                              SLOT(actionInvoked(uint, QString)));
    }

    QCoro::Task<bool> requestAuthorization() override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface())
            co_return false;
        const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
        co_return bus.interface()->isServiceRegistered(service).value()
            || (activatable.isValid() && activatable.value().contains(service));
    }

    QCoro::Task<void> add(Request request) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // A minute that has begun or passed never fires: the reminder fails instead of vanishing.
        if (QDateTime::currentDateTime().msecsTo(request.minute) <= 0)
            throw AddError(QCoreApplication::translate("MessageReminderSheet", "提醒时间已过，请选择以后的时间。"));
        arm(request);
    }

private:
    // Waits at most a minute at a time, so a change of the wall clock moves the reminder with it.
    void arm(const Request& request)
    {
        const qint64 wait = QDateTime::currentDateTime().msecsTo(request.minute);
        if (wait <= 0) {
            post(request);
            return;
        }
        QTimer::singleShot(int(std::min<qint64>(wait, 60'000)), Qt::CoarseTimer, this, [this, request] { arm(request); });
    }

    void post(const Request& request)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
        const QVariantMap hints{{QStringLiteral("x-tessarin-convID"), request.conversationID}};
        call << QCoreApplication::applicationName() << uint(0) << QString() << request.title << request.body
             << QStringList{QStringLiteral("default"), request.title} << hints << int(-1);
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, id = request.conversationID] {
            const QDBusPendingReply<uint> reply = *watcher;
            if (reply.isValid())
                m_delivered.insert(reply.value(), id);
            watcher->deleteLater();
        });
    }

private slots:
    void actionInvoked(uint id, const QString&)
    {
        const auto found = m_delivered.constFind(id);
        if (found != m_delivered.constEnd() && m_open)
            m_open(found.value());
    }

private:
    std::function<void(const QString&)> m_open;
    QHash<uint, QString> m_delivered;
};

} // namespace

std::shared_ptr<ReminderCenter> ReminderCenter::desktop(std::function<void(const QString&)> open)
{
    return std::make_shared<DesktopReminders>(std::move(open));
}

} // namespace tessarin

#include "DesktopReminderCenter.moc"
