/*
 * Checks the bridge that turns incoming messages into desktop notifications, tones and badge
 * counts, with an in-memory desktop in place of the real service. A posted message passes the
 * preferences, which decide whether it is shown, how much it reveals and who plays the tone; the
 * bridge then asks for the desktop's capabilities, shows the notification and remembers its id.
 * That id later serves to replace it, to take it down by message or conversation, and to turn a
 * click into an opened conversation. The fake can delay its answers, so that removals can be tried
 * while a post is still under way. The last test covers where the tone files are looked for.
 */
#include "Tessarin/Platform/Notifications/MessageTonePlayer.h"
#include "Tessarin/Platform/Notifications/NotificationBridge.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// The desktop's notification service, in memory: a replacing notification keeps its id.
class FakeDesktop final : public DesktopNotifications {
public:
    QCoro::Task<bool> available() override { co_return service; }
    QCoro::Task<QStringList> capabilities() override
    {
        // Holds a post back before it reaches show(), so that a removal can come in between.
        if (slowCapabilities)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return service ? caps : QStringList();
    }
    QCoro::Task<std::optional<quint32>> show(DesktopNotification notification) override
    {
        // Without the service nothing is recorded, so `shown` lists only what a running service
        // was asked to show.
        if (!service)
            co_return std::nullopt;
        // Recorded before the delay: with `slowShow` the notification already counts as shown
        // while the bridge does not know its id yet.
        shown.append(notification);
        // The server's answer arrives a moment later.
        if (slowShow)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // The id is drawn after the delay, when the answer is given. A replacement returns the id
        // it was given and leaves `nextID` alone, so `nextID` counts new notifications only.
        co_return notification.replacesID != 0 ? notification.replacesID : nextID++;
    }
    void close(quint32 id) override { closed.append(id); }
    void setBadge(qint64 count) override { badges.append(count); }

    bool service = true;
    bool slowCapabilities = false;
    bool slowShow = false;
    // No "sound" by default, so a tone is played by the program itself unless a test adds that
    // capability.
    QStringList caps{QStringLiteral("body"), QStringLiteral("body-markup")};
    QList<DesktopNotification> shown;
    QList<quint32> closed;
    QList<qint64> badges;
    // Starts at 1 because a `replacesID` of 0 means that nothing is replaced.
    quint32 nextID = 1;
};

// Counts what the bridge asks of the reminders.
class CountingReminders final : public ReminderCenter {
public:
    QCoro::Task<bool> requestAuthorization() override { co_return true; }
    QCoro::Task<void> add(Request) override { co_return; }
    // Only removals are counted; the other two calls finish at once and leave no trace.
    void removeAll() override { ++removals; }
    int removals = 0;
};

// Each call draws a new message id, so posting the same message twice takes one record used twice.
// Without a body the optional is empty, which is not the same as an empty text.
MessageRecord message(ConversationID conversation, std::optional<QString> body, QString kind = QStringLiteral("text"))
{
    MessageRecord record;
    record.msgID = MessageID::random();
    record.convID = conversation;
    record.kind = std::move(kind);
    record.body = std::move(body);
    return record;
}

class NotificationBridgeTest : public ::testing::Test {
protected:
    // Returns only when the whole post has finished, including the desktop's delayed answers. A
    // test that wants to interrupt a post has to call the bridge itself.
    void post(const MessageRecord& record, const QString& sender, const QString& conversation, bool suppress = false,
              bool hidePreview = false)
    {
        runTask(bridge.postMessageNotification(record, sender, conversation, suppress, hidePreview));
    }
    void preferences(const std::function<void(AppPreferenceValues&)>& change) { s.preferences.update(change); }

    SettingsSurroundings s;
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<MessageTonePlayer> tones = std::make_shared<MessageTonePlayer>(s.sounds, s.toneFolder());
    int activations = 0;
    std::shared_ptr<CountingReminders> reminders = std::make_shared<CountingReminders>();
    // Declared after the preferences, desktop, tones, reminders and counter it is built from.
    // Members are destroyed in reverse order, so the bridge is gone before any of them.
    NotificationBridge bridge{desktop, &s.preferences, tones, reminders, [this] { ++activations; }};
    ConversationID chat = ConversationID::random();
};

} // namespace

TEST(NotificationContentTest, PreviewLevelsAndKindLabels)
{
    // `title`, `subtitle` and `text` are the expected results; the fields before them are the
    // input.
    struct Case {
        const char* name;
        NotificationPreview level;
        bool hidePreview;
        std::optional<QString> body;
        QString kind;
        QString title, subtitle, text;
    };
    const QString group = QStringLiteral("项目组"), sender = QStringLiteral("张三");
    const QString hidden = QStringLiteral("你收到了一条新消息");
    // The label depends on whether there is a body: an empty string stays empty, while a missing
    // one becomes the label of its kind, with a general label for kinds that have none of their
    // own. Under `names` the title and sender stay and only the text is replaced. `hidePreview`
    // wins over a `full` preference and gives the same result as `hidden`.
    const Case cases[] = {
        {"full text", NotificationPreview::full, false, QStringLiteral("今晚开会"), QStringLiteral("text"), group, sender,
         QStringLiteral("今晚开会")},
        {"empty text stays empty", NotificationPreview::full, false, QString(), QStringLiteral("text"), group, sender,
         QString()},
        {"image", NotificationPreview::full, false, std::nullopt, QStringLiteral("image"), group, sender,
         QStringLiteral("[图片]")},
        {"file", NotificationPreview::full, false, std::nullopt, QStringLiteral("file"), group, sender,
         QStringLiteral("[文件]")},
        {"voice", NotificationPreview::full, false, std::nullopt, QStringLiteral("voice"), group, sender,
         QStringLiteral("[语音]")},
        {"other kind", NotificationPreview::full, false, std::nullopt, QStringLiteral("callLog"), group, sender,
         QStringLiteral("[消息]")},
        {"names", NotificationPreview::names, false, QStringLiteral("今晚开会"), QStringLiteral("text"), group, sender,
         hidden},
        {"hidden", NotificationPreview::hidden, false, QStringLiteral("今晚开会"), QStringLiteral("text"),
         QStringLiteral("Tessarin"), QString(), hidden},
        {"locked hides a full preview", NotificationPreview::full, true, QStringLiteral("今晚开会"),
         QStringLiteral("text"), QStringLiteral("Tessarin"), QString(), hidden},
    };
    const ConversationID conversation = ConversationID::random();
    for (const Case& c : cases) {
        AppPreferenceValues values;
        values.notificationPreview = c.level;
        const MessageRecord record = message(conversation, c.body, c.kind);
        const NotificationBridge::Content content =
            NotificationBridge::content(record, sender, group, c.hidePreview, values);
        EXPECT_EQ(content.title, c.title) << c.name;
        EXPECT_EQ(content.subtitle, c.subtitle) << c.name;
        EXPECT_EQ(content.body, c.text) << c.name;
        // The identifiers are filled in at each level, also when the names are hidden, because
        // removing and clicking depend on them.
        EXPECT_EQ(content.identifier, record.msgID.hex()) << c.name;
        EXPECT_EQ(content.conversationID, conversation.hex()) << c.name;
    }
}

TEST_F(NotificationBridgeTest, DirectAndGroupMessagesNameTheirSenderOnce)
{
    post(message(chat, QStringLiteral("晚上一起吃饭吗？")), QStringLiteral("Bob"), QStringLiteral("Bob"));
    post(message(chat, QStringLiteral("周末见")), QStringLiteral("张三"), QStringLiteral("项目组"));
    ASSERT_EQ(desktop->shown.size(), 2);
    EXPECT_EQ(desktop->shown[0].summary, QStringLiteral("Bob"));
    // Sender and conversation have the same name here, so the sender is left out of the body. In
    // the group the names differ, and the sender becomes the first line of the body.
    EXPECT_EQ(desktop->shown[0].body, QStringLiteral("晚上一起吃饭吗？"));
    EXPECT_EQ(desktop->shown[1].summary, QStringLiteral("项目组"));
    EXPECT_EQ(desktop->shown[1].body, QStringLiteral("张三\n周末见"));
    EXPECT_EQ(desktop->shown[1].conversationID, chat.hex());
    EXPECT_EQ(desktop->shown[1].replacesID, 0u);
}

TEST_F(NotificationBridgeTest, HiddenPreviewsNeverCarryTheTextOrNames)
{
    // Two ways to the same result: first the preference hides the preview, then the preference
    // allows it but the caller's flag for this one post forbids it.
    preferences([](AppPreferenceValues& v) { v.notificationPreview = NotificationPreview::hidden; });
    post(message(chat, QStringLiteral("密码是 1234")), QStringLiteral("张三"), QStringLiteral("项目组"));
    preferences([](AppPreferenceValues& v) { v.notificationPreview = NotificationPreview::full; });
    post(message(chat, QStringLiteral("密码是 1234")), QStringLiteral("张三"), QStringLiteral("项目组"), false, true);
    ASSERT_EQ(desktop->shown.size(), 2);
    for (const DesktopNotification& shown : desktop->shown) {
        EXPECT_EQ(shown.summary, QStringLiteral("Tessarin"));
        EXPECT_EQ(shown.body, QStringLiteral("你收到了一条新消息"));
    }
}

TEST_F(NotificationBridgeTest, NothingIsPostedForMutedOutgoingRecalledOrWhenOff)
{
    MessageRecord outgoing = message(chat, QStringLiteral("a"));
    outgoing.outgoing = true;
    MessageRecord recalled = message(chat, QStringLiteral("b"));
    recalled.recalled = true;
    // The four posts are stopped by one condition each: the `suppress` flag, an outgoing message,
    // a recalled one, and the preference. The sound log is checked too, since a tone without a
    // notification would still announce the message.
    post(message(chat, QStringLiteral("muted")), QStringLiteral("Bob"), QStringLiteral("Bob"), true);
    post(outgoing, QStringLiteral("Bob"), QStringLiteral("Bob"));
    post(recalled, QStringLiteral("Bob"), QStringLiteral("Bob"));
    preferences([](AppPreferenceValues& v) { v.notificationsEnabled = false; });
    post(message(chat, QStringLiteral("off")), QStringLiteral("Bob"), QStringLiteral("Bob"));
    EXPECT_TRUE(desktop->shown.isEmpty());
    EXPECT_TRUE(s.sounds->log->isEmpty());
}

TEST_F(NotificationBridgeTest, TheToneGoesToTheServerOrIsPlayedHereAndNeverWhenOff)
{
    preferences([](AppPreferenceValues& v) { v.messageSound = MessageNotificationSound::tone3; });
    desktop->caps.append(QStringLiteral("sound"));
    post(message(chat, QStringLiteral("1")), QStringLiteral("Bob"), QStringLiteral("Bob"));
    ASSERT_EQ(desktop->shown.size(), 1);
    // A server that can play sounds gets the path, and the empty log shows that the tone was not
    // played here as well, which would sound it twice.
    EXPECT_EQ(desktop->shown[0].soundFile, s.toneFolder() + QStringLiteral("/MessageTone3.wav"));
    EXPECT_TRUE(s.sounds->log->isEmpty());

    desktop->caps.removeAll(QStringLiteral("sound"));
    post(message(chat, QStringLiteral("2")), QStringLiteral("Bob"), QStringLiteral("Bob"));
    // Without the capability the path is withheld, and the tone player loads and plays the file
    // instead.
    EXPECT_EQ(desktop->shown[1].soundFile, std::nullopt);
    EXPECT_EQ(*s.sounds->log, (QStringList{QStringLiteral("load MessageTone3.wav"), QStringLiteral("play MessageTone3.wav")}));

    s.sounds->log->clear();
    // The preference comes before the choice of player: even with a server that could play the
    // tone, no file is sent and none is played here.
    preferences([](AppPreferenceValues& v) { v.notificationSound = false; });
    desktop->caps.append(QStringLiteral("sound"));
    post(message(chat, QStringLiteral("3")), QStringLiteral("Bob"), QStringLiteral("Bob"));
    EXPECT_EQ(desktop->shown[2].soundFile, std::nullopt);
    EXPECT_TRUE(s.sounds->log->isEmpty());
}

TEST_F(NotificationBridgeTest, PostingOneMessageTwiceReplacesItsNotification)
{
    const MessageRecord record = message(chat, QStringLiteral("hi"));
    post(record, QStringLiteral("Bob"), QStringLiteral("Bob"));
    post(record, QStringLiteral("Bob"), QStringLiteral("Bob"));
    ASSERT_EQ(desktop->shown.size(), 2);
    // The second post names id 1 from the first, and the desktop keeps that id. The bridge
    // therefore holds one entry, and the removal closes one notification instead of two.
    EXPECT_EQ(desktop->shown[1].replacesID, 1u);
    runTask(bridge.removeDelivered(chat.hex()));
    EXPECT_EQ(desktop->closed, QList<quint32>{1});
}

TEST_F(NotificationBridgeTest, ARecalledMessageTakesBackOnlyItsOwnNotification)
{
    const MessageRecord kept = message(chat, QStringLiteral("1"));
    const MessageRecord recalled = message(chat, QStringLiteral("2"));
    post(kept, QStringLiteral("Bob"), QStringLiteral("Bob"));
    post(recalled, QStringLiteral("Bob"), QStringLiteral("Bob"));
    runTask(bridge.removeDeliveredMessage(recalled.msgID.hex()));
    // The ids follow the order of posting, so `kept` has 1 and `recalled` has 2.
    EXPECT_EQ(desktop->closed, QList<quint32>{2});
    runTask(bridge.removeDeliveredMessage(recalled.msgID.hex())); // gone already, and never shown
    runTask(bridge.removeDeliveredMessage(MessageID::random().hex()));
    EXPECT_EQ(desktop->closed, QList<quint32>{2});
    runTask(bridge.removeDelivered(chat.hex()));
    // The other message of the conversation was still remembered after the recall, and it closes
    // now with its conversation; 2 is not closed a second time.
    EXPECT_EQ(desktop->closed, (QList<quint32>{2, 1}));
}

TEST_F(NotificationBridgeTest, ClickingOpensItsConversationOnlyWhileItIsShown)
{
    QStringList opened;
    bridge.setOnOpenConversation([&](QString conversation) { opened.append(conversation); });
    post(message(chat, QStringLiteral("hi")), QStringLiteral("Bob"), QStringLiteral("Bob"));
    // Calls the handler that the bridge installed on the desktop, as a click on notification 1
    // would.
    desktop->onActivated(1);
    EXPECT_EQ(opened, QStringList{chat.hex()});
    EXPECT_EQ(activations, 1);

    desktop->onActivated(99); // not ours
    // Once the desktop reports the closing, the bridge forgets the id, so a late click on it
    // neither opens a conversation nor activates the program.
    desktop->onClosed(1);
    desktop->onActivated(1); // gone
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(activations, 1);
}

TEST_F(NotificationBridgeTest, RemovalIsPerConversationAndClearingTakesAllAndTheBadge)
{
    const ConversationID other = ConversationID::random();
    post(message(chat, QStringLiteral("1")), QStringLiteral("Bob"), QStringLiteral("Bob"));
    post(message(other, QStringLiteral("2")), QStringLiteral("Carol"), QStringLiteral("Carol"));
    post(message(chat, QStringLiteral("3")), QStringLiteral("Bob"), QStringLiteral("Bob"));
    runTask(bridge.removeDelivered(chat.hex()));
    QList<quint32> closed = desktop->closed;
    // Sorted because the order in which a conversation's notifications are closed is not part of
    // what is promised.
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ(closed, (QList<quint32>{1, 3}));

    desktop->closed.clear();
    EXPECT_EQ(reminders->removals, 0);
    runTask(bridge.clearAll());
    // Only 2 was left after the first removal. Clearing also sends a badge count of 0, so no old
    // number stays behind.
    EXPECT_EQ(desktop->closed, QList<quint32>{2});
    EXPECT_EQ(desktop->badges, QList<qint64>{0});
    // Reminders go with the notifications, whether they are pending or shown.
    EXPECT_EQ(reminders->removals, 1);
    EXPECT_EQ(bridge.reminders(), reminders);
}

// Signing out, turning notifications off, marking the conversation read, clearing its history and
// a recall take notifications down: one that was on its way to the desktop's service must not
// come up or stay up afterwards with its text.
TEST_F(NotificationBridgeTest, ANotificationOnItsWayWhenItIsTakenDownDoesNotStayUp)
{
    struct Timing {
        const char* name;
        bool slowCapabilities, slowShow;
    };
    // The two points at which a post can be suspended: before the desktop has the notification,
    // where it need not be shown at all, and after, where its id arrives too late for the removal
    // to close it directly.
    const Timing timings[] = {{"taken down while asking what the server can do", true, false},
                              {"taken down while the server shows it", false, true}};
    const ConversationID other = ConversationID::random();
    struct Removal {
        const char* name;
        std::function<QCoro::Task<void>(const MessageRecord&)> run;
        // False for removals aimed at something else. They guard against the opposite error, in
        // which any removal during a post would discard it.
        bool takesItDown;
    };
    const Removal removals[] = {
        {"all cleared", [&](const MessageRecord&) { return bridge.clearAll(); }, true},
        {"its conversation read", [&](const MessageRecord&) { return bridge.removeDelivered(chat.hex()); }, true},
        {"its message recalled",
         [&](const MessageRecord& posted) { return bridge.removeDeliveredMessage(posted.msgID.hex()); }, true},
        {"another conversation read", [&](const MessageRecord&) { return bridge.removeDelivered(other.hex()); },
         false},
        {"another message recalled",
         [&](const MessageRecord&) { return bridge.removeDeliveredMessage(MessageID::random().hex()); }, false},
    };
    for (const Timing& timing : timings) {
        for (const Removal& removal : removals) {
            SCOPED_TRACE(std::string(timing.name) + ", " + removal.name);
            desktop->shown.clear();
            desktop->closed.clear();
            desktop->slowCapabilities = timing.slowCapabilities;
            desktop->slowShow = timing.slowShow;
            // Ids are not reset between rounds. Those from `firstID` up to but not including
            // `nextID` were given out in this round, and the range is empty if the notification
            // was never shown.
            const quint32 firstID = desktop->nextID;
            QStringList opened;
            bridge.setOnOpenConversation([&](QString conversation) { opened.append(conversation); });
            const MessageRecord posted = message(chat, QStringLiteral("今晚开会"));
            // A QCoro task starts running when it is called, so the post has already gone as far
            // as the slow step when the removal is run. Waiting for the post afterwards lets it
            // discover that it was taken down.
            QCoro::Task<void> posting =
                bridge.postMessageNotification(posted, QStringLiteral("Bob"), QStringLiteral("Bob"), false, false);
            runTask(removal.run(posted));
            runTask(std::move(posting));

            if (removal.takesItDown) {
                // Never shown, or taken down again, and nothing left to click either.
                for (quint32 id = firstID; id < desktop->nextID; ++id)
                    EXPECT_TRUE(desktop->closed.contains(id)) << id;
                // Closing on the screen is not enough: the bridge must also have forgotten the id,
                // or a click that was already on its way would still open the conversation.
                for (quint32 id = firstID; id < desktop->nextID; ++id)
                    desktop->onActivated(id);
                EXPECT_TRUE(opened.isEmpty());
            } else {
                // After an unrelated removal the post must complete as usual: one new id, not
                // closed, and still clickable.
                ASSERT_EQ(desktop->nextID, firstID + 1);
                EXPECT_TRUE(desktop->closed.isEmpty());
                desktop->onActivated(firstID);
                EXPECT_EQ(opened, QStringList{chat.hex()});
            }
            // The handler refers to `opened`, which ends with this round, so it is taken out
            // first. clearAll then removes a notification that was meant to stay, and the next
            // round starts with none.
            bridge.setOnOpenConversation({});
            runTask(bridge.clearAll());
        }
    }
}

TEST_F(NotificationBridgeTest, TheBadgeFollowsItsPreference)
{
    runTask(bridge.setBadgeCount(5));
    preferences([](AppPreferenceValues& v) { v.notificationBadge = false; });
    runTask(bridge.setBadgeCount(5));
    // With the preference off a count of 5 is sent as 0 rather than not at all, so that a badge
    // already showing disappears.
    EXPECT_EQ(desktop->badges, (QList<qint64>{5, 0}));
}

TEST_F(NotificationBridgeTest, WithoutAServiceTheStatusIsDeniedAndPostingGoesOn)
{
    QSignalSpy changed(&bridge, &NotificationBridge::authorizationStatusChanged);
    desktop->service = false;
    runTask(bridge.requestAuthorization());
    runTask(bridge.requestAuthorization());
    EXPECT_EQ(bridge.authorizationStatus(), NotificationBridge::AuthorizationStatus::denied);
    // Two requests but one signal: it reports a change of status, and the second request found the
    // status already denied.
    EXPECT_EQ(changed.size(), 1);
    // Posting without a service must finish without an error, and it plays no tone for a
    // notification that nobody can see.
    post(message(chat, QStringLiteral("hi")), QStringLiteral("Bob"), QStringLiteral("Bob"));
    EXPECT_TRUE(s.sounds->log->isEmpty());

    desktop->service = true;
    // The status is not final: a new request asks the desktop again and finds the service that has
    // appeared since.
    runTask(bridge.requestAuthorization());
    EXPECT_EQ(bridge.authorizationStatus(), NotificationBridge::AuthorizationStatus::authorized);
}

TEST(MessageTonePlayerTest, AnInstalledProgramFindsItsTonesInItsPrefixAndABuiltOneWhereTheBuildMadeThem)
{
    // Stands for an installation prefix, with the program's own folder as `bin` inside it.
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    const QString built = MessageTonePlayer::folderBeside({});
    EXPECT_FALSE(built.isEmpty());
    // Without the share folder the program is a built one.
    EXPECT_EQ(MessageTonePlayer::folderBeside(prefix.filePath(QStringLiteral("bin"))), built);
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("share/tessarin/messages")));
    // The same call as before gives another answer now that the folder exists: from the `bin`
    // folder the search goes up to the prefix and down into `share/tessarin/messages`, and this
    // comes before the build's own folder.
    EXPECT_EQ(MessageTonePlayer::folderBeside(prefix.filePath(QStringLiteral("bin"))),
              prefix.filePath(QStringLiteral("share/tessarin/messages")));
}
