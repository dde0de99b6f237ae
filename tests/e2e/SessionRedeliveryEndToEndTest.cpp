#include "tests/e2e/SessionClient.h"

#include "TessarinCore/Crypto/Conversation.h"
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

// A server whose state lives in a folder, so a test can read what it queued and restart it
// over an edited state.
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

    // The bytes queued for a device that carry one message.
    std::optional<QByteArray> queuedEnvelope(const DeviceID& device, const MessageID& message)
    {
        for (const QJsonValue entry : queueOf(device)) {
            const QByteArray bytes = QByteArray::fromBase64(entry.toArray().at(1).toString().toLatin1());
            if (MessageHeader::parse(Envelope::decode(bytes).hdr).messageID == message)
                return bytes;
        }
        return std::nullopt;
    }

    // Stops the server, lets `edit` change the queue of one device, and starts the server
    // again on its port over the edited state.
    void editQueue(const DeviceID& device, const std::function<void(QJsonArray&, QJsonObject& delivery)>& edit)
    {
        server->saveNow();
        QJsonObject saved = state();
        QJsonObject delivery = saved.value(QStringLiteral("delivery")).toObject();
        QJsonObject queues = delivery.value(QStringLiteral("queues")).toObject();
        QJsonArray queue = queues.value(device.hex().toLower()).toArray();
        edit(queue, delivery);
        queues.insert(device.hex().toLower(), queue);
        delivery.insert(QStringLiteral("queues"), queues);
        saved.insert(QStringLiteral("delivery"), delivery);
        const quint16 port = server->port();
        server.reset();
        testserver::StateFile(dataFolder.filePath(QStringLiteral("server"))).write(saved);
        start(port);
    }

    // A text from `from` to an offline `to` while `from`'s own connection is refused: it waits in
    // the outbox, as sealed once.
    MessageID sendWhileCutOff(SessionClient& from, SessionClient& to)
    {
        test::runTask(to.session->disconnect());
        server->control()->refuseUpgrades(503);
        server->control()->dropSocket(from.deviceID().hex());
        from.waitFor<E::ConnectionState>([](const E::ConnectionState& e) { return !ChatSession::isConnected(e.state); });
        return test::runTask(from.session->sendText(to.userID(), QStringLiteral("sealed once")));
    }
    // What the server queued for `to` is the stored row's envelope, byte for byte: a message
    // sealed again would carry a new ephemeral key, body and signature.
    void expectQueuedAsStored(SessionClient& to, const MessageID& message, const OutboxRecord& row)
    {
        const std::optional<QByteArray> queued = queuedEnvelope(to.deviceID(), message);
        ASSERT_TRUE(queued.has_value());
        EXPECT_TRUE(*queued == Envelope::decode(row.envelope).narrowed(to.deviceID())->encode())
            << "the resend is not the envelope the outbox stored";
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
    ASSERT_EQ(queueOf(bob->deviceID()).size(), 1);

    // The server comes back with the same envelope queued a second time under a later id.
    editQueue(bob->deviceID(), [](QJsonArray& queue, QJsonObject& delivery) {
        const qint64 redeliveryID = delivery.value(QStringLiteral("lastEnvelopeId")).toInteger() + 1;
        queue.append(QJsonArray{redeliveryID, queue.at(0).toArray().at(1)});
        delivery.insert(QStringLiteral("lastEnvelopeId"), redeliveryID);
    });

    bob->connect();
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, sent);
    // Both deliveries are acknowledged, so the duplicate was taken in and not left queued.
    EXPECT_TRUE(QTest::qWaitFor([&] { return queueOf(bob->deviceID()).isEmpty(); }, 15000));
    EXPECT_FALSE(bob->hasPending<E::MessageReceived>());
    const ConversationID conversation = Conversation::directID(ann->userID(), bob->userID());
    EXPECT_EQ(bob->store->fetchMessagesBefore(conversation, std::nullopt, 10).size(), 1u);
}

TEST_F(SessionRedeliveryEndToEndTest, AnEnvelopeAlteredOnTheServerIsNotStored)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    test::runTask(bob->session->disconnect());
    const MessageID altered = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("as ann wrote it")));
    const MessageID marker = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("marker")));
    ann->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == altered; });
    ann->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == marker; });

    // Only the signature changes: the rest still opens with Bob's keys.
    editQueue(bob->deviceID(), [&](QJsonArray& queue, QJsonObject&) {
        for (QJsonValueRef entry : queue) {
            QJsonArray pair = entry.toArray();
            Envelope envelope = Envelope::decode(QByteArray::fromBase64(pair.at(1).toString().toLatin1()));
            if (MessageHeader::parse(envelope.hdr).messageID != altered)
                continue;
            envelope.sig[10] = char(envelope.sig[10] ^ 0x01);
            pair.replace(1, QString::fromLatin1(envelope.encode().toBase64()));
            entry = pair;
        }
    });

    bob->connect();
    EXPECT_EQ(bob->waitFor<E::MessageReceived>().record.msgID, marker);
    EXPECT_FALSE(bob->store->fetchMessage(altered).has_value());
}

TEST_F(SessionRedeliveryEndToEndTest, TheOutboxSendsTheStoredEnvelopeBytes)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    const MessageID sent = sendWhileCutOff(*ann, *bob);
    const std::optional<OutboxRecord> row = ann->store->outboxEntry(sent);
    ASSERT_TRUE(row.has_value());
    ASSERT_FALSE(queuedEnvelope(bob->deviceID(), sent).has_value());

    server->control()->refuseUpgrades(0);
    test::runTask(ann->session->reconnectNow());
    ann->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == sent; });
    expectQueuedAsStored(*bob, sent, *row);
}

TEST_F(SessionRedeliveryEndToEndTest, RetryingAFailedMessageSendsItsStoredEnvelope)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    const MessageID sent = sendWhileCutOff(*ann, *bob);
    const std::optional<OutboxRecord> row = ann->store->outboxEntry(sent);
    ASSERT_TRUE(row.has_value());

    // The row is held back while the connection comes up, so the reconnect's flush leaves the
    // message to the retry; then it is failed with its row, as a refused retry leaves it.
    ann->store->deleteOutbox(sent);
    ann->store->markMessageFailed(sent);
    server->control()->refuseUpgrades(0);
    test::runTask(ann->session->reconnectNow());
    ann->waitFor<E::ConnectionState>([](const E::ConnectionState& e) { return ChatSession::isConnected(e.state); });
    ann->store->saveOutbox(*row);

    test::runTask(ann->session->deliverMessage(sent));
    ann->waitFor<E::MessageAccepted>([&](const E::MessageAccepted& e) { return e.messageID == sent; });
    expectQueuedAsStored(*bob, sent, *row);
}

} // namespace
} // namespace tessarin
