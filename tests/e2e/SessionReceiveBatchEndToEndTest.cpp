#include "tests/e2e/SessionClient.h"

#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/Database/Connection.h"
#include "tools/testserver/StateFile.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/TestServer.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using test::SessionClient;
namespace E = SessionEvents;

// Deliveries handed to the session in one burst, as the connection pump does with frames that
// arrived together. Live pushes to bob are dropped, so the envelopes stay queued on the server
// until bob acknowledges them and the test hands them over itself.
class SessionReceiveBatchEndToEndTest : public ::testing::Test {
protected:
    SessionReceiveBatchEndToEndTest()
    {
        testserver::ServerOptions options;
        options.testControl = true;
        options.dataDir = dataFolder.filePath(QStringLiteral("server"));
        server = std::make_unique<testserver::TestServer>(options);
        EXPECT_TRUE(server->listen());
        ann = client(QStringLiteral("ann"));
        bob = client(QStringLiteral("bob"));
        server->control()->setDeliveryFault(bob->deviceID().hex(), testserver::TestControl::DeliveryFault::Drop);
    }

    std::unique_ptr<SessionClient> client(const QString& name)
    {
        auto c = std::make_unique<SessionClient>(server->baseUrl());
        c->registerAccount(name);
        c->connect();
        return c;
    }

    MessageID send(const QString& text)
    {
        const MessageID sent = test::runTask(ann->session->sendText(bob->userID(), text));
        ann->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == sent; });
        return sent;
    }

    // The deliveries queued for bob, oldest first.
    QList<Frame::Deliver> queuedForBob()
    {
        server->saveNow();
        const QJsonObject state = *testserver::StateFile(dataFolder.filePath(QStringLiteral("server"))).read();
        const QJsonArray queue = state.value(QStringLiteral("delivery"))
                                     .toObject()
                                     .value(QStringLiteral("queues"))
                                     .toObject()
                                     .value(bob->deviceID().hex().toLower())
                                     .toArray();
        QList<Frame::Deliver> deliveries;
        for (const QJsonValue entry : queue) {
            const QJsonArray pair = entry.toArray();
            deliveries.append(Frame::Deliver{pair.at(0).toInteger(),
                                             Envelope::decode(QByteArray::fromBase64(pair.at(1).toString().toLatin1()))});
        }
        return deliveries;
    }

    bool queueShrinksTo(qsizetype size)
    {
        return QTest::qWaitFor([&] { return queuedForBob().size() == size; }, 15000);
    }

    // Runs SQL on bob's database through a connection of its own.
    void onBobsDatabase(const char* sql)
    {
        auto connection = Connection::open(bob->store->path());
        DatabaseKey::fromHex(LocalDatabaseKey::sqlcipherKeyHex(bob->session->currentIdentity()->adk.bytes()))
            ->apply(*connection);
        connection->execute(sql);
    }

    // Sorted: messages sent within one millisecond have no fixed order.
    QStringList bobsTexts()
    {
        QStringList texts;
        const auto messages = bob->store->fetchMessagesBefore(Conversation::directID(ann->userID(), bob->userID()),
                                                              std::nullopt, 10);
        for (const MessageRecord& message : messages)
            texts.append(message.body.value_or(QString()));
        texts.sort();
        return texts;
    }

    test::TempFolder dataFolder;
    std::unique_ptr<testserver::TestServer> server;
    std::unique_ptr<SessionClient> ann;
    std::unique_ptr<SessionClient> bob;
};

// A message that cannot be stored fails alone: the others of its burst are stored and
// acknowledged, it stays queued, and it is taken in once it can be stored. ROLLBACK ends the
// whole transaction the burst shares, so nothing written before it may count as stored.
TEST_F(SessionReceiveBatchEndToEndTest, AMessageThatCannotBeStoredIsNeitherAcknowledgedNorTakesOthersDown)
{
    for (const char* raise : {"ABORT", "ROLLBACK"}) {
        SCOPED_TRACE(raise);
        onBobsDatabase(QStringLiteral("CREATE TRIGGER poison BEFORE INSERT ON message WHEN NEW.body = 'poison' "
                                      "BEGIN SELECT RAISE(%1, 'poisoned'); END")
                           .arg(QString::fromLatin1(raise))
                           .toUtf8()
                           .constData());
        const QString prefix = QString::fromLatin1(raise) + QLatin1Char(' ');
        send(prefix + QStringLiteral("one"));
        const MessageID poisoned = send(QStringLiteral("poison"));
        send(prefix + QStringLiteral("three"));
        const QList<Frame::Deliver> burst = queuedForBob();
        ASSERT_EQ(burst.size(), 3);

        test::runTask(bob->session->receiveBatch(burst));
        EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.body, prefix + QStringLiteral("one"));
        EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.body, prefix + QStringLiteral("three"));
        EXPECT_FALSE(bob->hasPending<E::MessageReceived>());
        ASSERT_TRUE(queueShrinksTo(1));
        EXPECT_EQ(queuedForBob().at(0).envID, burst.at(1).envID);
        EXPECT_FALSE(bob->store->fetchMessage(poisoned));

        onBobsDatabase("DROP TRIGGER poison");
        test::runTask(bob->session->receiveBatch(queuedForBob()));
        EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, poisoned);
        EXPECT_TRUE(queueShrinksTo(0));
    }
    EXPECT_EQ(bobsTexts(), (QStringList{"ABORT one", "ABORT three", "ROLLBACK one", "ROLLBACK three", "poison",
                                        "poison"}));
}

// The same message twice in one burst (a redelivery under a later envelope id) is stored once,
// announced once, and both deliveries are acknowledged.
TEST_F(SessionReceiveBatchEndToEndTest, AMessageTwiceInOneBurstIsStoredOnceAndBothAreAcknowledged)
{
    const MessageID sent = send(QStringLiteral("twice"));
    QList<Frame::Deliver> burst = queuedForBob();
    ASSERT_EQ(burst.size(), 1);
    burst.append(Frame::Deliver{burst.at(0).envID + 1000, burst.at(0).envelope});

    test::runTask(bob->session->receiveBatch(burst));
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, sent);
    EXPECT_FALSE(bob->hasPending<E::MessageReceived>());
    EXPECT_TRUE(queueShrinksTo(0));
    EXPECT_EQ(bobsTexts(), QStringList{"twice"});
    EXPECT_EQ(bob->store->fetchConversation(Conversation::directID(ann->userID(), bob->userID()))->unreadCount, 1);
}

// Deliveries that came while a burst was taken in are taken in behind it, before its last
// commit ends: they are announced in the order they came, a message repeated among them is
// stored once, and every delivery is acknowledged.
TEST_F(SessionReceiveBatchEndToEndTest, DeliveriesThatCameMeanwhileFollowTheBurstInOrder)
{
    QList<MessageID> sent;
    for (int i = 0; i < 40; ++i)
        sent.append(send(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'))));
    const QList<Frame::Deliver> queued = queuedForBob();
    ASSERT_EQ(queued.size(), 40);
    const QList<QList<Frame::Deliver>> bursts{queued.mid(0, 16), queued.mid(16, 16),
                                              queued.mid(32) << Frame::Deliver{queued.at(0).envID + 1000,
                                                                               queued.at(0).envelope}};
    qsizetype handed = 1;
    test::runTask(bob->session->receiveBatch(bursts[0], [&] {
        return handed < bursts.size() ? bursts[handed++] : QList<Frame::Deliver>{};
    }));
    EXPECT_EQ(handed, 3);
    QList<MessageID> announced;
    for (int i = 0; i < 40; ++i)
        announced.append(bob->waitFor<E::MessageReceived>().record.msgID);
    EXPECT_EQ(announced, sent);
    EXPECT_FALSE(bob->hasPending<E::MessageReceived>());
    EXPECT_TRUE(queueShrinksTo(0));
    EXPECT_EQ(bob->store->fetchMessagesBefore(Conversation::directID(ann->userID(), bob->userID()), std::nullopt, 100).size(),
              40u);
}

} // namespace
} // namespace tessarin
