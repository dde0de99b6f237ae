#include "tests/model/CallingModelFixture.h"

#include "TessarinKit/API/APIError.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/DirectionScope.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThreadPool>

namespace tessarin::test {
namespace {

namespace E = SessionEvents;

class EventsTest : public CallingModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
    }
    void event(SessionEvent e) { runTask(model->handle(std::move(e))); }

    // A stored conversation with one received message, as the engine leaves it.
    MessageRecord received(bool muted = false)
    {
        const UserID peer = UserID::random();
        const ConversationID conversationID = ConversationID::random();
        ConversationRecord conversation = ConversationRecord::make(conversationID, ConversationKind::direct, peer);
        conversation.muted = muted;
        model->store().saveConversation(conversation);
        MessageRecord message;
        message.msgID = MessageID::random();
        message.convID = conversationID;
        message.senderUserID = peer;
        message.senderDeviceID = DeviceID::random();
        message.envID = 7;
        message.sentAt = clock->nowMillis();
        message.kind = QStringLiteral("text");
        message.body = QStringLiteral("hi");
        message.state = MessageState::delivered;
        model->store().storeMessage(message, true, message.body);
        // The model's list is fetched on the thread pool once per committed write, each fetch
        // reading the newest state, and each arrival sets the badge. Content alone cannot tell
        // the last fetch from an earlier one that already saw these writes, so wait for every
        // fetch to finish and for the model to take them all.
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_TRUE(waitUntil([&] {
            return std::any_of(model->conversations().begin(), model->conversations().end(),
                               [&](const ConversationRecord& c) { return c.convID == conversationID && c.unreadCount == 1; });
        }));
        QCoreApplication::sendPostedEvents();
        return message;
    }
};

TEST_F(EventsTest, EngineErrorShowsTheFixedWarningNeverItsOwnText)
{
    event(E::Error{QStringLiteral("secret detail")});
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->kind, AppBanner::Kind::warning);
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("请求未完成，请稍后重试。"));
}

TEST_F(EventsTest, TrustWarningsNameTheUserByContactOrShortID)
{
    const UserID stranger = UserID::random();
    event(E::GhostDevicesRejected{stranger, 2});
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->kind, AppBanner::Kind::danger);
    EXPECT_EQ(model->banner()->text,
              QString::fromUtf8("服务器为 ") + stranger.shortHex() + QString::fromUtf8(" 返回了 2 台证书无效的设备，已拒绝。"));

    const UserID bob = UserID::random();
    model->store().pinContactIdentity(bob, QStringLiteral("bob"), QByteArray(32, 's'), QByteArray(32, 'd'), 1,
                                      std::nullopt, QDateTime::currentDateTimeUtc());
    model->store().setContactNote(bob, QString::fromUtf8("老王"));
    runTask(model->reloadContacts());
    event(E::IdentityChanged{bob, QByteArray(32, 'p')});
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("⚠️ 老王 的安全码已变更。在确认之前请勿发送敏感内容。"));
    EXPECT_EQ(model->banner()->kind, AppBanner::Kind::danger);
}

// A peer's name in the trust warnings: an override or right-to-left letters in it turn only the
// name around, never the warning after it.
TEST_F(EventsTest, TrustWarningsReadInOurDirectionWhateverTheName)
{
    for (const NameWithDirection& n : namesWithDirection()) {
        SCOPED_TRACE(n.what);
        const UserID peer = UserID::random();
        model->store().pinContactIdentity(peer, n.name, QByteArray(32, 's'), QByteArray(32, 'd'), 1, std::nullopt,
                                          QDateTime::currentDateTimeUtc());
        runTask(model->reloadContacts());
        event(E::IdentityChanged{peer, QByteArray(32, 'p')});
        ASSERT_TRUE(model->banner());
        EXPECT_TRUE(readsInOurDirection(model->banner()->text, QString::fromUtf8(" 的安全码已变更。")));
        event(E::GhostDevicesRejected{peer, 2});
        ASSERT_TRUE(model->banner());
        EXPECT_TRUE(readsInOurDirection(model->banner()->text, QString::fromUtf8(" 返回了 2 台证书无效的设备")));
    }
}

TEST_F(EventsTest, ReceivedMessageIsNotifiedOnceAuthorizedAndWithTheBadge)
{
    const MessageRecord first = received();
    event(E::MessageReceived{first});
    const MessageRecord second = received(true);
    event(E::MessageReceived{second});
    EXPECT_EQ(notifications->authorizationRequests, 1);
    ASSERT_EQ(notifications->posted.size(), 2u);
    EXPECT_EQ(notifications->posted[0].sender, first.senderUserID.shortHex());
    EXPECT_EQ(notifications->posted[0].conversation, first.senderUserID.shortHex());
    EXPECT_FALSE(notifications->posted[0].suppress);
    EXPECT_TRUE(notifications->posted[1].suppress);
    EXPECT_FALSE(notifications->posted[1].hidePreview);
    EXPECT_EQ(notifications->badges.last(), 2);
}

// Every listener of the contacts (the lists, the open chat, its rows) rebuilds on the notice:
// a message wakes them only when it brought its sender's contact.
TEST_F(EventsTest, AReceivedMessageAnnouncesTheContactsOnlyWhenItChangedThem)
{
    const auto pin = [&](const UserID& user) {
        model->store().pinContactIdentity(user, QStringLiteral("bob"), QByteArray(32, 's'), QByteArray(32, 'd'), 1,
                                          std::nullopt, QDateTime::currentDateTimeUtc());
    };
    const UserID known = UserID::random();
    pin(known);
    runTask(model->reloadContacts());
    for (const bool firstMessage : {false, true}) {
        SCOPED_TRACE(firstMessage ? "first message of a new contact" : "message of a known contact");
        const UserID sender = firstMessage ? UserID::random() : known;
        MessageRecord message = received();
        message.senderUserID = sender;
        // The store's own notice of earlier writes settles before the count starts.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        int notices = 0;
        const QMetaObject::Connection counting =
            QObject::connect(model.get(), &AppModel::contactsChanged, [&notices] { ++notices; });
        if (firstMessage)
            pin(sender); // the engine keeps the sender of a first message as a contact
        event(E::MessageReceived{message});
        QObject::disconnect(counting);
        EXPECT_EQ(notices > 0, firstMessage);
        EXPECT_TRUE(model->contacts().contains(sender));
    }
}

TEST_F(EventsTest, ARecalledMessageTakesBackItsNotification)
{
    const MessageRecord message = received();
    event(E::MessageReceived{message});
    ASSERT_EQ(notifications->posted.size(), 1u);
    event(E::MessageRecalled{message.msgID, message.convID});
    EXPECT_EQ(notifications->removedMessages, QStringList{message.msgID.hex()});
}

// The first message of a new conversation can be handled before the list has read the
// conversation. With one pool thread the contacts read that the event waits for runs before the
// list's read, so the notification is made while the conversation is not listed.
TEST_F(EventsTest, TheFirstMessageOfAConversationNotYetListedCarriesItsName)
{
    const UserID bob = UserID::random();
    model->store().pinContactIdentity(bob, QStringLiteral("bob"), QByteArray(32, 's'), QByteArray(32, 'd'), 1,
                                      std::nullopt, QDateTime::currentDateTimeUtc());
    model->store().setContactNote(bob, QString::fromUtf8("老王"));
    runTask(model->reloadContacts());
    ConversationRecord group = ConversationRecord::make(ConversationID::random(), ConversationKind::group, std::nullopt);
    group.title = QString::fromUtf8("周末爬山");
    group.muted = true;
    struct Case {
        ConversationRecord conversation;
        QString title;
    };
    const std::vector<Case> cases{
        {ConversationRecord::make(ConversationID::random(), ConversationKind::direct, bob), QString::fromUtf8("老王")},
        {group, QString::fromUtf8("周末爬山")},
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    for (const Case& c : cases) {
        pool->waitForDone();
        pool->setMaxThreadCount(1);
        MessageRecord message;
        message.msgID = MessageID::random();
        message.convID = c.conversation.convID;
        message.senderUserID = bob;
        message.senderDeviceID = DeviceID::random();
        message.sentAt = clock->nowMillis();
        message.kind = QStringLiteral("text");
        message.body = QStringLiteral("hi");
        QCoro::Task<void> handling = model->handle(E::MessageReceived{message}); // waits for the contacts read
        model->store().saveConversation(c.conversation); // the list reads it after that
        runTask(std::move(handling));
        pool->setMaxThreadCount(threads);
        ASSERT_FALSE(notifications->posted.empty());
        EXPECT_EQ(notifications->posted.back().conversation, c.title);
        EXPECT_EQ(notifications->posted.back().sender, QString::fromUtf8("老王"));
        EXPECT_EQ(notifications->posted.back().suppress, c.conversation.muted);
    }
}

TEST_F(EventsTest, TheConversationOnScreenIsNotNotified)
{
    const MessageRecord message = received();
    model->setVisibleConversation(message.convID);
    const auto badges = notifications->badges.size();
    event(E::MessageReceived{message});
    EXPECT_TRUE(notifications->posted.empty());
    EXPECT_EQ(notifications->badges.size(), badges);
}

// The user can open the conversation while the model asks for the permission or reads the
// conversation's name: it is marked read then, and a notification posted after it stayed up.
TEST_F(EventsTest, AConversationOpenedWhileItsNotificationIsPreparedIsNotNotified)
{
    const MessageRecord message = received();
    notifications->whileAsking = [&] { model->setVisibleConversation(message.convID); };
    event(E::MessageReceived{message});
    EXPECT_EQ(notifications->authorizationRequests, 1);
    EXPECT_TRUE(notifications->posted.empty());
}

TEST_F(EventsTest, LockedModelHidesThePreview)
{
    model->lock();
    EXPECT_EQ(model->phase(), AppPhase::locked());
    EXPECT_TRUE(preferences->values().locked);
    event(E::MessageReceived{received()});
    ASSERT_EQ(notifications->posted.size(), 1u);
    EXPECT_TRUE(notifications->posted[0].hidePreview);
}

TEST_F(EventsTest, EventsOutsideReadyAndLockedChangeNothing)
{
    fake->loginOutcomes.push_back(std::make_exception_ptr(APIClient::APIError::http(401, QStringLiteral("device_revoked"), {})));
    runTask(model->handle(E::SessionRevoked{}));
    EXPECT_EQ(model->phase(), AppPhase::revoked());
    event(E::Error{QStringLiteral("x")});
    event(E::ConnectionState{ChatConnectionState::waitingToReconnect(3)});
    EXPECT_FALSE(model->banner());
    EXPECT_FALSE(model->networkUnavailable());
}

TEST_F(EventsTest, PumpAppliesEventsFromTheEngineStreamInOrder)
{
    fake->events()->yield(E::ConnectionState{ChatConnectionState::connected()});
    fake->events()->yield(E::Error{QStringLiteral("x")});
    ASSERT_TRUE(waitUntil([&] { return model->banner().has_value(); }));
    EXPECT_EQ(model->connection(), ChatConnectionState::connected());
    const auto identity = model->identity();
    fake->events()->yield(E::PrekeysRotated{});
    fake->events()->yield(E::CallSignalReceived{calls.invite(calls.callA)});
    ASSERT_TRUE(waitUntil([&] { return model->isCallInProgress(); }));
    EXPECT_EQ(model->calls().current()->callId, calls.callA);
    EXPECT_EQ(model->calls().current()->phase, CallPhase::incoming());
}

} // namespace
} // namespace tessarin::test
