/*
 * Keeps reminders as timers in this process and shows each through the desktop's notification
 * service over D-Bus. A reminder goes from arm(), which waits for its minute, to post(), which
 * asks for the server's capabilities, and to notify(), which sends it and records the id the
 * server returns. actionInvoked() uses that id to open the conversation. The asynchronous steps
 * carry the generation they started in, so removeAll() can cancel them by raising m_generation.
 */
#include "Tessarin/Platform/Notifications/ReminderCenter.h"

#include "Tessarin/Platform/Notifications/NotificationText.h"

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

// Also the interface name, which is why the calls below pass `service` twice.
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

// Holds the scheduled reminders and the conversations of the delivered ones.
class DesktopReminders final : public QObject, public ReminderCenter {
    Q_OBJECT
public:
    DesktopReminders(std::function<void(const QString&)> open, QDBusConnection bus, std::function<QDateTime()> now)
        : m_open(std::move(open)), m_bus(std::move(bus)), m_now(std::move(now))
    {
        m_bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    }

    QCoro::Task<bool> requestAuthorization() override
    {
        // Resumes from the event loop, so the answer never arrives within the call itself.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        QDBusConnection bus = m_bus;
        if (!bus.isConnected() || !bus.interface())
            co_return false;
        const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
        // A service that is not running still counts if the bus can start it on demand.
        co_return bus.interface()->isServiceRegistered(service).value()
            || (activatable.isValid() && activatable.value().contains(service));
    }

    QCoro::Task<void> add(Request request) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // A minute that has begun or passed never fires: the reminder fails instead of vanishing.
        if (m_now().msecsTo(request.minute) <= 0)
            throw AddError(QCoreApplication::translate("MessageReminderSheet", "提醒时间已过，请选择以后的时间。"));
        arm(request, m_generation);
    }

    // Unlike add(), accepts a minute already past: arm() then posts the reminder at once.
    void restore(Request request) override { arm(request, m_generation); }
    void setOnDelivered(std::function<void(const QString&)> handler) override { m_onDelivered = std::move(handler); }

    // The timers still run, but a reminder of an earlier generation no longer fires.
    void removeAll() override
    {
        // Raised first, so replies still under way find themselves outdated. Their ids are not in
        // m_delivered yet; notify() closes those when the reply comes.
        ++m_generation;
        for (auto it = m_delivered.cbegin(); it != m_delivered.cend(); ++it)
            close(it.key());
        m_delivered.clear();
    }

private:
    // Waits at most a minute at a time, so a change of the wall clock moves the reminder with it.
    void arm(const Request& request, quint64 generation)
    {
        if (generation != m_generation)
            return;
        // Measured anew on every round: 150 seconds ahead means waits of about 60, 60 and 30
        // seconds. A coarse timer that fires early just arms again for the rest. The cap also
        // keeps the value within int, which 30 days in milliseconds would exceed.
        const qint64 wait = m_now().msecsTo(request.minute);
        if (wait <= 0) {
            post(request, generation);
            return;
        }
        QTimer::singleShot(int(std::min<qint64>(wait, 60'000)), Qt::CoarseTimer, this,
                           [this, request, generation] { arm(request, generation); });
    }

    // The body is escaped only for a server that reads markup in it, so its capabilities come first.
    void post(const Request& request, quint64 generation)
    {
        // Without a bus the reminder is dropped, and m_onDelivered is not called.
        if (!m_bus.isConnected())
            return;
        const QDBusMessage ask = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCapabilities"));
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request, generation] {
            const QDBusPendingReply<QStringList> capabilities = *watcher;
            watcher->deleteLater();
            // Checked again because removeAll() may have run during the call. A failed
            // capabilities reply counts as no markup, and the notification is still sent.
            if (generation == m_generation)
                notify(request, generation,
                       capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup")));
        });
    }

    void notify(const Request& request, quint64 generation, bool serverReadsMarkup)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
        const QVariantMap hints{{QStringLiteral("x-tessarin-convID"), request.conversationID}};
        const QString title = notificationSummary(request.title);
        // The argument order and the explicit uint and int types form the D-Bus signature of
        // Notify. Zero asks for a new notification, -1 leaves the expiry to the server, and the
        // "default" action is what a click on the notification invokes.
        call << QCoreApplication::applicationName() << uint(0) << QString() << title
             << notificationBody(request.body, serverReadsMarkup) << QStringList{QStringLiteral("default"), title} << hints
             << int(-1);
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher, generation, id = request.conversationID, identifier = request.identifier] {
                    const QDBusPendingReply<uint> reply = *watcher;
                    watcher->deleteLater();
                    if (!reply.isValid())
                        return;
                    // Removed while it was on its way to the screen.
                    if (generation != m_generation) {
                        close(reply.value());
                        return;
                    }
                    // Recorded before the handler runs. The entry stays after a click, until
                    // removeAll() clears it or the server reuses the id.
                    m_delivered.insert(reply.value(), id);
                    if (m_onDelivered)
                        m_onDelivered(identifier);
                });
    }

    void close(uint id)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("CloseNotification"));
        message << id;
        m_bus.asyncCall(message);
    }

private slots:
    void actionInvoked(uint id, const QString&)
    {
        // The signal can concern other applications' notifications, so unknown ids are ignored.
        const auto found = m_delivered.constFind(id);
        if (found != m_delivered.constEnd() && m_open)
            m_open(found.value());
    }

private:
    std::function<void(const QString&)> m_open;
    std::function<void(const QString&)> m_onDelivered;
    QDBusConnection m_bus;
    std::function<QDateTime()> m_now;
    // Captured by value in each timer and reply handler; a mismatch means removeAll() ran since.
    quint64 m_generation = 0;
    // Server's notification id to conversation id.
    QHash<uint, QString> m_delivered;
};

} // namespace

std::shared_ptr<ReminderCenter> ReminderCenter::desktop(std::function<void(const QString&)> open)
{
    return desktop(std::move(open), QDBusConnection::sessionBus(), &QDateTime::currentDateTime);
}

// Takes the bus and the clock from the caller, so both can be replaced; the overload above passes
// the session bus and the system time.
std::shared_ptr<ReminderCenter> ReminderCenter::desktop(std::function<void(const QString&)> open,
                                                        const QDBusConnection& bus, std::function<QDateTime()> now)
{
    return std::make_shared<DesktopReminders>(std::move(open), bus, std::move(now));
}

} // namespace tessarin

#include "DesktopReminderCenter.moc"
