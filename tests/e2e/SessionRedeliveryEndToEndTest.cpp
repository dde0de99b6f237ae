#include "tests/e2e/SessionClient.h"

#include "TessarinCore/Crypto/Conversation.h"
#include "tools/testserver/StateFile.h"
#include "tools/testserver/TestServer.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using test::SessionClient;
namespace E = SessionEvents;

// A server whose state lives in a folder, so a test can restart it over an edited state.
class SessionRedeliveryEndToEndTest : public ::testing::Test {
protected:
    SessionRedeliveryEndToEndTest() { start(0); }

    void start(quint16 port)
    {
        testserver::ServerOptions options;
        options.testControl = true;
        options.dataDir = dataFolder.filePath(QStringLiteral("server"));
        options.port = port;
        server = std::make_unique<testserver::TestServer>(options);
        ASSERT_TRUE(server->listen());
    }

    std::unique_ptr<SessionClient> client(const QString& name)
    {
        auto c = std::make_unique<SessionClient>(server->baseUrl());
        c->registerAccount(name);
        c->connect();
        return c;
    }

    // The envelopes queued for a device, as the server last saved them.
    QJsonArray queueOf(const DeviceID& device)
    {
        server->saveNow();
        const QJsonObject delivery = state().value(QStringLiteral("delivery")).toObject();
        return delivery.value(QStringLiteral("queues")).toObject().value(device.hex().toLower()).toArray();
    }

    QJsonObject state() const { return *testserver::StateFile(dataFolder.filePath(QStringLiteral("server"))).read(); }

    test::TempFolder dataFolder;
    std::unique_ptr<testserver::TestServer> server;
};

TEST_F(SessionRedeliveryEndToEndTest, AMessageRedeliveredUnderANewEnvelopeIdIsStoredOnceAndBothAreAcknowledged)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    test::runTask(bob->session->disconnect());

    const MessageID sent = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("once")));
    ann->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == sent; });
    const QJsonArray queued = queueOf(bob->deviceID());
    ASSERT_EQ(queued.size(), 1);

    // The server comes back with the same envelope queued a second time under a later id.
    QJsonObject saved = state();
    QJsonObject delivery = saved.value(QStringLiteral("delivery")).toObject();
    const qint64 redeliveryID = delivery.value(QStringLiteral("lastEnvelopeId")).toInteger() + 1;
    QJsonArray twice = queued;
    twice.append(QJsonArray{redeliveryID, queued.at(0).toArray().at(1)});
    QJsonObject queues = delivery.value(QStringLiteral("queues")).toObject();
    queues.insert(bob->deviceID().hex().toLower(), twice);
    delivery.insert(QStringLiteral("queues"), queues);
    delivery.insert(QStringLiteral("lastEnvelopeId"), redeliveryID);
    saved.insert(QStringLiteral("delivery"), delivery);
    const quint16 port = server->port();
    server.reset();
    testserver::StateFile(dataFolder.filePath(QStringLiteral("server"))).write(saved);
    start(port);

    bob->connect();
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, sent);
    // Both deliveries are acknowledged, so the duplicate was taken in and not left queued.
    EXPECT_TRUE(QTest::qWaitFor([&] { return queueOf(bob->deviceID()).isEmpty(); }, 15000));
    EXPECT_FALSE(bob->hasPending<E::MessageReceived>());
    const ConversationID conversation = Conversation::directID(ann->userID(), bob->userID());
    EXPECT_EQ(bob->store->fetchMessagesBefore(conversation, std::nullopt, 10).size(), 1u);
}

} // namespace
} // namespace tessarin
