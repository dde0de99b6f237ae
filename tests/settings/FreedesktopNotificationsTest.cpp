/*
 * Drives the desktop notification client, and the reminder center that sends through the same
 * service, against a fake notification server on a private D-Bus daemon. The fixture opens two
 * named connections to that bus, one for the server and one for the client, so calls and signals
 * really cross it. A test sets the server's capability list before a client first asks for it,
 * runs the client's coroutines to their end, and then reads what the server recorded in `notified`
 * and `closed`. Reminder tests also shift a clock, so that a minute an hour away comes up within
 * milliseconds. One test does without a bus and checks how the client behaves when the service is
 * missing.
 */
#include "Tessarin/Platform/Notifications/FreedesktopNotifications.h"
#include "Tessarin/Platform/Notifications/ReminderCenter.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/settings/FakeNotificationServer.h"
#include "tests/settings/PrivateBus.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>

using namespace tessarin;
using namespace tessarin::test;

namespace {

class FreedesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // googletest still runs TearDown after a skip or a fatal failure here, so TearDown must
        // cope with a null `notifications` and with connections that were never opened.
        if (!PrivateBus::daemonInstalled())
            GTEST_SKIP() << "dbus-daemon is not installed";
        const QString text = bus.start();
        ASSERT_FALSE(text.isEmpty()) << "the bus did not start";
        // The names matter beyond this method: tests call `QDBusConnection(name)` to get the same
        // connection again, for a second client or to send signals as the server.
        QDBusConnection serverBus = QDBusConnection::connectToBus(text, QStringLiteral("notify-test-server"));
        QDBusConnection clientBus = QDBusConnection::connectToBus(text, QStringLiteral("notify-test-client"));
        ASSERT_TRUE(serverBus.isConnected() && clientBus.isConnected());
        // The service name and the object are in place before the client is built, so its first
        // call already finds a server to answer it.
        ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                             QDBusConnection::ExportAllSlots));
        notifications = std::make_unique<FreedesktopNotifications>(clientBus);
    }

    void TearDown() override
    {
        // The client goes before the connection it uses. Both names must then be given up, because
        // connectToBus returns an existing connection for a name already in use, and the next test
        // would talk to this test's bus instead of its own.
        notifications.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("notify-test-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notify-test-client"));
    }

    PrivateBus bus;
    FakeNotificationServer server;
    std::unique_ptr<FreedesktopNotifications> notifications;
};

// Leaves `soundFile` and `replacesID` at their defaults, so a test that sets neither posts a new,
// silent notification.
DesktopNotification notification(QString body)
{
    DesktopNotification n;
    n.summary = QStringLiteral("Bob");
    n.body = std::move(body);
    n.conversationID = QStringLiteral("00112233445566778899aabbccddeeff");
    return n;
}

// What a server that reads markup shows for a body.
QString readAsMarkup(const QString& body)
{
    // Parsing undoes escaping and swallows real tags: "&lt;b&gt;hi" comes back as "<b>hi", while a
    // raw "<b>hi</b>" comes back as "hi". Comparing the result with the original text therefore
    // shows whether it was escaped exactly once.
    QTextDocument document;
    document.setHtml(body);
    return document.toPlainText();
}

// A wall clock that can be set to just before a reminder's minute.
struct ReminderClock {
    // Milliseconds added to the real time. The clock keeps running from the shifted point, so a
    // due time is reached by itself.
    qint64 skew = 0;
    QDateTime now() const { return QDateTime::currentDateTime().addMSecs(skew); }
    // The reminder for `minute` becomes due `ms` from now.
    void dueIn(const QDateTime& minute, qint64 ms) { skew = QDateTime::currentDateTime().msecsTo(minute) - ms; }
};

ReminderCenter::Request reminder(const QString& body, const QDateTime& minute)
{
    ReminderCenter::Request request;
    // Only the first eight characters of the body go into the identifier, so two bodies that begin
    // alike would share one. The bodies used together in a test must differ early.
    request.identifier = QStringLiteral("reminder-") + body.left(8);
    request.title = QStringLiteral("消息提醒");
    request.body = body;
    request.conversationID = QStringLiteral("00112233445566778899aabbccddeeff");
    request.minute = minute;
    return request;
}

} // namespace

TEST_F(FreedesktopNotificationsTest, PeerTextIsEscapedOnlyForServersThatReadMarkup)
{
    const QString text = QStringLiteral("<b>hi</b> & <a href=\"x\">y</a>");
    server.caps = {QStringLiteral("body"), QStringLiteral("body-markup")};
    EXPECT_EQ(runTask(notifications->show(notification(text))), std::optional<quint32>(7));
    ASSERT_EQ(server.notified.size(), 1);
    // The tags, the ampersand and the quotes all arrive as entities, so a server that reads markup
    // displays the text as it was typed and makes no link of it.
    EXPECT_EQ(server.notified[0].body, text.toHtmlEscaped());
    EXPECT_FALSE(server.notified[0].body.contains(u'<'));
    // No sound file was given, so the server is told to stay silent, although it never listed
    // "sound" among its capabilities.
    EXPECT_EQ(server.notified[0].hints.value(QStringLiteral("suppress-sound")).toBool(), true);

    // A client keeps the capability list it got first, so changing `server.caps` has no effect on
    // `notifications`. A second client on the same connection asks afresh and sends the text
    // unescaped.
    FreedesktopNotifications plain(QDBusConnection(QStringLiteral("notify-test-client")));
    server.caps = {QStringLiteral("body")};
    runTask(plain.show(notification(text)));
    ASSERT_EQ(server.notified.size(), 2);
    EXPECT_EQ(server.notified[1].body, text);
}

// A bus string ends at its first NUL: a peer's text holding one showed only what came before it.
TEST_F(FreedesktopNotificationsTest, ANulInPeerTextHidesNothingAfterIt)
{
    server.caps = {QStringLiteral("body")};
    DesktopNotification n = notification(QStringLiteral("前") + QChar(0) + QStringLiteral("后"));
    n.summary = QStringLiteral("Bo") + QChar(0) + QStringLiteral("b");
    runTask(notifications->show(n));
    ASSERT_EQ(server.notified.size(), 1);
    // The NUL is dropped and the rest is joined up: "Bo", NUL, "b" becomes "Bob" rather than "Bo".
    // The body is held to the same rule.
    EXPECT_EQ(server.notified[0].summary, QStringLiteral("Bob"));
    EXPECT_EQ(server.notified[0].body, QStringLiteral("前后"));
}

// The capabilities are asked once and kept: the later notifications are escaped and carry their
// sound as the first one did (the cached list used to be emptied by its first reader).
TEST_F(FreedesktopNotificationsTest, TheServersCapabilitiesHoldForEveryNotification)
{
    server.caps = {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("sound")};
    EXPECT_TRUE(runTask(notifications->available()));
    // Each round reads the list directly and then again through show(), so a reader that took the
    // list away would fail the next check of the list, the escaping or the sound hint.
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
    // The two sound hints exclude each other: a notification that names a file must not also ask
    // for silence.
    EXPECT_FALSE(server.notified[0].hints.contains(QStringLiteral("suppress-sound")));

    QList<quint32> activated, closed;
    notifications->onActivated = [&](quint32 id) { activated.append(id); };
    notifications->onClosed = [&](quint32 id) { closed.append(id); };
    QDBusConnection serverBus(QStringLiteral("notify-test-server"));
    const QString path = QStringLiteral("/org/freedesktop/Notifications");
    const QString interface = QStringLiteral("org.freedesktop.Notifications");
    // An action other than "default" goes first with the same id. It must not count as a click, so
    // `activated` ends with a single 7 although two ActionInvoked signals were sent.
    QDBusMessage other = QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"));
    other << uint(7) << QStringLiteral("reply");
    serverBus.send(other);
    QDBusMessage click = QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"));
    click << uint(7) << QStringLiteral("default");
    serverBus.send(click);
    QDBusMessage gone = QDBusMessage::createSignal(path, interface, QStringLiteral("NotificationClosed"));
    gone << uint(7) << uint(2);
    serverBus.send(gone);
    // Messages from one connection arrive in the order they were sent. Once the closing has been
    // seen, both actions have been handled too, and the lists can be compared without a further
    // wait.
    ASSERT_TRUE(waitUntil([&] { return !closed.isEmpty(); }));
    EXPECT_EQ(activated, QList<quint32>{7});
    EXPECT_EQ(closed, QList<quint32>{7});

    notifications->close(7);
    // close() returns nothing to wait on, so the test waits until the server has recorded the
    // call.
    ASSERT_TRUE(waitUntil([&] { return !server.closed.isEmpty(); }));
    EXPECT_EQ(server.closed, QList<uint>{7});
}

TEST(FreedesktopNotificationsWithoutBusTest, TheMissingServiceIsReportedOnceAndNothingIsShown)
{
    // A Qt message handler is a plain function pointer, so the lambda cannot capture and needs a
    // static counter. It is set to zero separately because a static keeps its value when the test
    // is repeated in one process.
    static int reports = 0;
    reports = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QStringLiteral("Desktop notifications are unavailable")))
            ++reports;
    });
    {
        // No connection was ever opened under this name, so the object is a disconnected one. The
        // inner scope destroys the client while the counting handler is still installed.
        FreedesktopNotifications notifications(QDBusConnection(QStringLiteral("no-such-bus")));
        EXPECT_FALSE(runTask(notifications.available()));
        EXPECT_EQ(runTask(notifications.show(notification(QStringLiteral("hi")))), std::nullopt);
        EXPECT_EQ(runTask(notifications.show(notification(QStringLiteral("hi")))), std::nullopt);
        notifications.setBadge(3);
        notifications.close(1);
        EXPECT_TRUE(notifications.reportedUnavailable());
    }
    qInstallMessageHandler(previous);
    // Five calls met the missing service, and together they may log the message once.
    EXPECT_EQ(reports, 1);
}

// Message notifications and reminders alike: the server never reads a peer's text as markup and
// never receives more than a notification shows (a message can be half a megabyte).
TEST_F(FreedesktopNotificationsTest, NotificationsAndRemindersCarryPlainTextOfBoundedLength)
{
    ReminderClock clock;
    // The center lives through all the cases, so its reminders must follow the capabilities of the
    // current case and not those of the first. `clock` is captured by reference and has to outlive
    // it.
    auto reminders = ReminderCenter::desktop({}, QDBusConnection(QStringLiteral("notify-test-client")),
                                             [&clock] { return clock.now(); });
    const QDateTime minute = QDateTime::currentDateTime().addSecs(3600);
    // The numeric entities test the ampersand: if only the angle brackets were escaped, "&#47;"
    // would be shown as "/" and the comparison with the original would fail.
    const QString hostile = QStringLiteral("a<img src=\"&#47;dev&#47;zero\">.txt & <b>粗体</b>");
    const QString huge = QStringLiteral("长") + QString(512 * 1024, QChar(u'文'));
    // U+0301 is a combining accent, so all 524,288 of them belong to the one letter before them. A
    // limit that counted visible characters would see a single one and let the whole text through.
    const QString marks = QStringLiteral("a") + QString(512 * 1024, QChar(0x0301));
    struct Case {
        const char* name;
        bool markup;
        QString body;
    };
    const Case cases[] = {
        {"markup server, hostile text", true, hostile},
        {"plain server, hostile text", false, hostile},
        {"markup server, huge text", true, huge},
        {"plain server, huge text", false, huge},
        {"plain server, one letter under a megabyte of marks", false, marks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.caps = c.markup ? QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                               : QStringList{QStringLiteral("body")};
        FreedesktopNotifications fresh(QDBusConnection(QStringLiteral("notify-test-client")));
        DesktopNotification n = notification(c.body);
        n.summary = QString(300, QChar(u'名'));
        // The server's record grows over the cases. The entry at `before` is this case's
        // notification, whose show() has finished before the reminder is added, and the one after
        // it is the reminder.
        const qsizetype before = server.notified.size();
        runTask(fresh.show(n));
        clock.dueIn(minute, 5);
        runTask(reminders->add(reminder(c.body, minute)));
        ASSERT_TRUE(waitUntil([&] { return server.notified.size() == before + 2; }));
        for (qsizetype i = before; i < before + 2; ++i) {
            SCOPED_TRACE(i == before ? "notification" : "reminder");
            const FakeNotificationServer::Notified& sent = server.notified[i];
            const QString shown = c.markup ? readAsMarkup(sent.body) : sent.body;
            if (c.markup) {
                EXPECT_FALSE(sent.body.contains(u'<'));
            }
            if (c.body.size() < 100) {
                EXPECT_EQ(shown, c.body);
            } else {
                // A cut text has at most 500 UTF-16 units including the ellipsis, and what stands
                // before the ellipsis must be an unchanged beginning of the original.
                EXPECT_LE(shown.size(), 500);
                EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
                EXPECT_TRUE(c.body.startsWith(shown.chopped(1)));
            }
            // This limit bites for the notification, whose summary was 300 characters long; the
            // reminder's title is four.
            EXPECT_LE(sent.summary.size(), 100);
        }
    }
}

// Clearing the notifications cancels a reminder that has not come up yet and takes a shown one
// off the screen: after signing out it must not appear with the old text.
TEST_F(FreedesktopNotificationsTest, RemovingRemindersCancelsThePendingAndClosesTheShown)
{
    server.caps = {QStringLiteral("body")};
    ReminderClock clock;
    auto reminders = ReminderCenter::desktop({}, QDBusConnection(QStringLiteral("notify-test-client")),
                                             [&clock] { return clock.now(); });
    const QDateTime first = QDateTime::currentDateTime().addSecs(3600);
    const QDateTime second = first.addSecs(60);
    clock.dueIn(first, 10);
    runTask(reminders->add(reminder(QStringLiteral("旧的提醒"), first)));
    reminders->removeAll();
    // Due after the cancelled one would have been: it shows only when the first stayed away.
    clock.dueIn(second, 40);
    // The clock now reads 40 ms before `second`, which is 59.96 seconds past `first`. A reminder
    // that had survived the removal would be overdue by now.
    runTask(reminders->add(reminder(QStringLiteral("新的提醒"), second)));
    ASSERT_TRUE(waitUntil([&] { return !server.notified.isEmpty(); }));
    ASSERT_EQ(server.notified.size(), 1);
    EXPECT_EQ(server.notified[0].body, QStringLiteral("新的提醒"));

    // Whether or not its id is back yet: one that comes back after the removal is closed then.
    reminders->removeAll();
    ASSERT_TRUE(waitUntil([&] { return !server.closed.isEmpty(); }));
    // One closing only: the cancelled reminder never reached the server and so had no id to close.
    EXPECT_EQ(server.closed, QList<uint>{7});
}

// A reminder kept from an earlier run whose minute passed while Tessarin was closed: it shows at
// once, where a new one for that minute is refused, and says it was shown so that it is let go.
TEST_F(FreedesktopNotificationsTest, AKeptReminderDueMeanwhileShowsAtOnceAndReportsItself)
{
    server.caps = {QStringLiteral("body")};
    auto reminders = ReminderCenter::desktop({}, QDBusConnection(QStringLiteral("notify-test-client")),
                                             &QDateTime::currentDateTime);
    QStringList delivered;
    reminders->setOnDelivered([&](const QString& identifier) { delivered.append(identifier); });
    const QDateTime passed = QDateTime::currentDateTime().addSecs(-600);
    // runTask passes on the exception thrown inside the coroutine. The refused reminder must also
    // leave nothing behind, which the later count of one notification confirms.
    EXPECT_THROW(runTask(reminders->add(reminder(QStringLiteral("过时的"), passed))), ReminderCenter::AddError);
    reminders->restore(reminder(QStringLiteral("昨天的提醒"), passed));
    ASSERT_TRUE(waitUntil([&] { return !delivered.isEmpty(); }));
    ASSERT_EQ(server.notified.size(), 1);
    EXPECT_EQ(server.notified[0].body, QStringLiteral("昨天的提醒"));
    EXPECT_EQ(delivered, QStringList{QStringLiteral("reminder-昨天的提醒")});
}
