#include "Tessarin/Platform/Notifications/FreedesktopNotifications.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/settings/PrivateBus.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// A notification server on a private bus that records what it is sent.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notified {
        QString summary;
        QString body;
        uint replacesID = 0;
        QVariantMap hints;
    };
    QStringList caps;
    QList<Notified> notified;
    QList<uint> closed;

public slots:
    QStringList GetCapabilities() { return caps; }
    uint Notify(const QString&, uint replacesID, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int)
    {
        notified.append({summary, body, replacesID, hints});
        return 7;
    }
    void CloseNotification(uint id) { closed.append(id); }
};

class FreedesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateBus::daemonInstalled())
            GTEST_SKIP() << "dbus-daemon is not installed";
        const QString text = bus.start();
        ASSERT_FALSE(text.isEmpty()) << "the bus did not start";
        QDBusConnection serverBus = QDBusConnection::connectToBus(text, QStringLiteral("notify-test-server"));
        QDBusConnection clientBus = QDBusConnection::connectToBus(text, QStringLiteral("notify-test-client"));
        ASSERT_TRUE(serverBus.isConnected() && clientBus.isConnected());
        ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                             QDBusConnection::ExportAllSlots));
        notifications = std::make_unique<FreedesktopNotifications>(clientBus);
    }

    void TearDown() override
    {
        notifications.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("notify-test-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notify-test-client"));
    }

    PrivateBus bus;
    FakeNotificationServer server;
    std::unique_ptr<FreedesktopNotifications> notifications;
};

DesktopNotification notification(QString body)
{
    DesktopNotification n;
    n.summary = QStringLiteral("Bob");
    n.body = std::move(body);
    n.conversationID = QStringLiteral("00112233445566778899aabbccddeeff");
    return n;
}

} // namespace

TEST_F(FreedesktopNotificationsTest, PeerTextIsEscapedOnlyForServersThatReadMarkup)
{
    const QString text = QStringLiteral("<b>hi</b> & <a href=\"x\">y</a>");
    server.caps = {QStringLiteral("body"), QStringLiteral("body-markup")};
    EXPECT_EQ(runTask(notifications->show(notification(text))), std::optional<quint32>(7));
    ASSERT_EQ(server.notified.size(), 1);
    EXPECT_EQ(server.notified[0].body, text.toHtmlEscaped());
    EXPECT_FALSE(server.notified[0].body.contains(u'<'));
    EXPECT_EQ(server.notified[0].hints.value(QStringLiteral("suppress-sound")).toBool(), true);

    FreedesktopNotifications plain(QDBusConnection(QStringLiteral("notify-test-client")));
    server.caps = {QStringLiteral("body")};
    runTask(plain.show(notification(text)));
    ASSERT_EQ(server.notified.size(), 2);
    EXPECT_EQ(server.notified[1].body, text);
}

// The capabilities are asked once and kept: the later notifications are escaped and carry their
// sound as the first one did (the cached list used to be emptied by its first reader).
TEST_F(FreedesktopNotificationsTest, TheServersCapabilitiesHoldForEveryNotification)
{
    server.caps = {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("sound")};
    EXPECT_TRUE(runTask(notifications->available()));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(runTask(notifications->capabilities()), server.caps);
        DesktopNotification n = notification(QStringLiteral("<b>hi</b>"));
        n.soundFile = QStringLiteral("/tones/MessageTone1.wav");
        runTask(notifications->show(n));
        ASSERT_EQ(server.notified.size(), round + 1);
        EXPECT_EQ(server.notified.last().body, QStringLiteral("&lt;b&gt;hi&lt;/b&gt;"));
        EXPECT_EQ(server.notified.last().hints.value(QStringLiteral("sound-file")).toString(), *n.soundFile);
    }
}

TEST_F(FreedesktopNotificationsTest, SoundReplacementClickAndClose)
{
    server.caps = {QStringLiteral("body"), QStringLiteral("sound")};
    DesktopNotification n = notification(QStringLiteral("hi"));
    n.soundFile = QStringLiteral("/tones/MessageTone2.wav");
    n.replacesID = 7;
    runTask(notifications->show(n));
    ASSERT_EQ(server.notified.size(), 1);
    EXPECT_EQ(server.notified[0].replacesID, 7u);
    EXPECT_EQ(server.notified[0].hints.value(QStringLiteral("sound-file")).toString(), *n.soundFile);
    EXPECT_FALSE(server.notified[0].hints.contains(QStringLiteral("suppress-sound")));

    QList<quint32> activated, closed;
    notifications->onActivated = [&](quint32 id) { activated.append(id); };
    notifications->onClosed = [&](quint32 id) { closed.append(id); };
    QDBusConnection serverBus(QStringLiteral("notify-test-server"));
    const QString path = QStringLiteral("/org/freedesktop/Notifications");
    const QString interface = QStringLiteral("org.freedesktop.Notifications");
    QDBusMessage other = QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"));
    other << uint(7) << QStringLiteral("reply");
    serverBus.send(other);
    QDBusMessage click = QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"));
    click << uint(7) << QStringLiteral("default");
    serverBus.send(click);
    QDBusMessage gone = QDBusMessage::createSignal(path, interface, QStringLiteral("NotificationClosed"));
    gone << uint(7) << uint(2);
    serverBus.send(gone);
    ASSERT_TRUE(waitUntil([&] { return !closed.isEmpty(); }));
    EXPECT_EQ(activated, QList<quint32>{7});
    EXPECT_EQ(closed, QList<quint32>{7});

    notifications->close(7);
    ASSERT_TRUE(waitUntil([&] { return !server.closed.isEmpty(); }));
    EXPECT_EQ(server.closed, QList<uint>{7});
}

TEST(FreedesktopNotificationsWithoutBusTest, TheMissingServiceIsReportedOnceAndNothingIsShown)
{
    static int reports = 0;
    reports = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QStringLiteral("Desktop notifications are unavailable")))
            ++reports;
    });
    {
        FreedesktopNotifications notifications(QDBusConnection(QStringLiteral("no-such-bus")));
        EXPECT_FALSE(runTask(notifications.available()));
        EXPECT_EQ(runTask(notifications.show(notification(QStringLiteral("hi")))), std::nullopt);
        EXPECT_EQ(runTask(notifications.show(notification(QStringLiteral("hi")))), std::nullopt);
        notifications.setBadge(3);
        notifications.close(1);
        EXPECT_TRUE(notifications.reportedUnavailable());
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(reports, 1);
}

#include "FreedesktopNotificationsTest.moc"
