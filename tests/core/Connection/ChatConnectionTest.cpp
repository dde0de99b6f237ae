/*
 * Tests the chat WebSocket connection from its upgrade request to its final stop, against local
 * servers and with hand-fired timers. Each test reads the connection's event stream in order, so a
 * missing, extra or misplaced event shows up as a mismatch. Heartbeat and back-off waits are
 * registered with a manual scheduler and end when a test fires them, so no real back-off is sat
 * through. Servers range from a working WebSocket server to ones that refuse the upgrade, never
 * answer it, or record raw bytes. Pure helpers for delays and URLs are checked from tables at the
 * end.
 */
#include "TessarinCore/Connection/ChatConnection.h"

#include "TessarinBuildInfo.h"
#include "TessarinCore/Protocol/ClientReleaseIdentity.h"
#include "TessarinCore/Protocol/Envelope.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "tests/core/Connection/LoopbackHttpServer.h"
#include "tests/core/Connection/ManualScheduler.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>
#include <vector>

using namespace tessarin;
using namespace std::chrono_literals;
using tessarin::test::LoopbackHttpServer;
using tessarin::test::ManualScheduler;
using tessarin::test::runTask;
using State = ChatConnectionState;

namespace {
// Far from every back-off range fired below, so asking the scheduler for a wait by its length
// cannot pick the heartbeat by mistake.
constexpr auto pingInterval = 25s;

// The last two durations are the first back-off and its cap. With 1s, the first retry waits
// between 800 and 1200 ms once jitter is applied.
ChatConnection::Configuration configurationFor(quint16 port, const QString& host = QStringLiteral("127.0.0.1"))
{
    return {QUrl(QStringLiteral("ws://%1:%2/v1/ws").arg(host).arg(port)), QStringLiteral("secret-token"), pingInterval,
            1s, 60s};
}

// Waits up to five seconds for one event. A finished stream becomes an exception, so a test that
// reads too far fails at once; tests that expect the end call next() on the stream themselves.
ChatConnectionEvent nextEvent(ChatConnectionEventStream& stream)
{
    auto event = runTask(stream.next(), 5s);
    if (!event)
        throw std::runtime_error("event stream finished");
    return *event;
}

// The environment only points at the scheduler, which therefore has to outlive the connection; the
// tests declare it first.
ChatConnection::Environment testEnvironment(ManualScheduler& scheduler)
{
    ChatConnection::Environment environment;
    environment.scheduler = &scheduler;
    return environment;
}

ChatConnectionEvent stateEvent(State state) { return ConnectionEvent::StateChanged{state}; }

// A WebSocket server in the test; keeps the server side of every accepted connection.
struct WebSocketFixture {
    // Members are destroyed in reverse order, so the connection goes before the scheduler it
    // points to and before the server it talks to.
    QWebSocketServer server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    QList<QWebSocket*> sockets;
    QList<QByteArray> received;
    ManualScheduler scheduler;
    std::unique_ptr<ChatConnection> connection;
    std::shared_ptr<ChatConnectionEventStream> stream;

    WebSocketFixture()
    {
        // Port 0 lets the system choose a free port, so listening must come before serverPort() is
        // read for the configuration.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            QWebSocket* socket = server.nextPendingConnection();
            socket->setParent(&server); // the server hands out sockets without owning them
            sockets.append(socket);
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, &server,
                             [this](const QByteArray& message) { received.append(message); });
        });
        connection = std::make_unique<ChatConnection>(configurationFor(server.serverPort()),
                                                      testEnvironment(scheduler));
        // Taken before anything starts, so the first state change is already in the stream.
        stream = connection->events();
    }

    // Starts the connection and waits until the server holds the socket.
    QWebSocket* startAndAccept(int connectionCount = 1)
    {
        connection->start();
        EXPECT_EQ(nextEvent(*stream), stateEvent(State::connecting()));
        EXPECT_EQ(nextEvent(*stream), stateEvent(State::connected()));
        // The connected state is announced before the server has answered the upgrade (a refused
        // one reports it too), so holding the server's socket needs a wait of its own.
        return accept(connectionCount);
    }

    // connectionCount is one-based and counts all connections so far: 2 means the socket after a
    // reconnect. The constructor's handler was connected before this spy, so the socket is already
    // in the list when the wait ends. Returns null if none arrived in time.
    QWebSocket* accept(int connectionCount)
    {
        QSignalSpy spy(&server, &QWebSocketServer::newConnection);
        if (sockets.size() < connectionCount) {
            EXPECT_TRUE(spy.wait(5000));
        }
        return sockets.value(connectionCount - 1);
    }

    // Needs at least one accepted socket, as it watches the newest one. `count` is the total since
    // the fixture was made, not the number of further messages.
    void waitForReceived(int count)
    {
        while (received.size() < count) {
            QSignalSpy spy(sockets.last(), &QWebSocket::binaryMessageReceived);
            ASSERT_TRUE(spy.wait(5000));
        }
    }
};

// A server that answers the upgrade request with a fixed HTTP status.
QByteArray refusal(int status)
{
    return LoopbackHttpServer::response(status, "{}");
}
} // namespace

TEST(ChatConnectionTest, DeliversFramesReportsBadOnesAndSends)
{
    WebSocketFixture fixture;
    QWebSocket* server = fixture.startAndAccept();
    ASSERT_NE(server, nullptr);

    // Type byte 0x84, then the number 3 as eight big-endian bytes. fromHex skips the space, which
    // is there for reading only.
    server->sendBinaryMessage(QByteArray::fromHex("84 0000000000000003"));
    EXPECT_EQ(nextEvent(*fixture.stream), ChatConnectionEvent(ConnectionEvent::Inbound{Frame::Backlog{3}}));

    // A bad frame and a text message leave the socket open; only the first is reported.
    server->sendBinaryMessage(QByteArray::fromHex("85"));
    server->sendTextMessage(QStringLiteral("ignored"));
    server->sendBinaryMessage(QByteArray::fromHex("86"));
    EXPECT_EQ(nextEvent(*fixture.stream),
              ChatConnectionEvent(ConnectionEvent::TransportError{QStringLiteral("帧解析失败: 未知帧类型 0x85")}));
    EXPECT_EQ(nextEvent(*fixture.stream), ChatConnectionEvent(ConnectionEvent::Inbound{Frame::Pong{}}));

    runTask(fixture.connection->ack(5));
    // 258 is 0x0102 and 100 is 0x0064, so a swapped byte order would show in the bytes compared
    // below.
    runTask(fixture.connection->requestBacklog(258, 100));
    Envelope envelope;
    envelope.hdr = QByteArray::fromHex("aabb");
    // The signature has to be filled in: an envelope left at its defaults cannot be encoded and
    // send() would throw.
    envelope.sig = QByteArray(64, 's');
    runTask(fixture.connection->send(envelope, true));
    fixture.waitForReceived(3);
    EXPECT_EQ(fixture.received[0], QByteArray::fromHex("02 0000000000000005"));
    EXPECT_EQ(fixture.received[1], QByteArray::fromHex("05 0000000000000102 0064"));
    EXPECT_EQ(fixture.received[2], Frame::sendEphemeral(envelope.encode()));
    // The bad frame earlier did not cost the connection its state.
    EXPECT_EQ(fixture.connection->currentState(), State::connected());
}

TEST(ChatConnectionTest, HeartbeatSendsPingEveryInterval)
{
    WebSocketFixture fixture;
    fixture.startAndAccept();
    for (int ping = 1; ping <= 2; ++ping) {
        // Succeeds in the second round only if a wait of this length is pending again after the
        // first ping.
        ASSERT_TRUE(fixture.scheduler.fire(pingInterval));
        fixture.waitForReceived(ping);
        EXPECT_EQ(fixture.received.last(), QByteArray::fromHex("06"));
    }
}

TEST(ChatConnectionTest, ReconnectsAfterTheServerDropsTheSocket)
{
    WebSocketFixture fixture;
    QWebSocket* first = fixture.startAndAccept();
    // Drops the TCP connection without a closing handshake, as a lost network would.
    first->abort();

    const auto error = nextEvent(*fixture.stream);
    EXPECT_TRUE(std::holds_alternative<ConnectionEvent::TransportError>(error));
    EXPECT_EQ(nextEvent(*fixture.stream), stateEvent(State::waitingToReconnect(1)));
    // No heartbeat outlives its socket; the only wait left is the jittered back-off.
    ASSERT_TRUE(fixture.scheduler.fire(800ms, 1200ms));
    EXPECT_EQ(nextEvent(*fixture.stream), stateEvent(State::connecting()));
    EXPECT_EQ(nextEvent(*fixture.stream), stateEvent(State::connected()));
    ASSERT_NE(fixture.accept(2), nullptr);

    // A later failure waits with the next attempt: the successful connection kept the count.
    fixture.sockets[1]->close();
    // Reads past the transport error, whose text does not matter here.
    nextEvent(*fixture.stream);
    EXPECT_EQ(nextEvent(*fixture.stream), stateEvent(State::waitingToReconnect(2)));
    // Attempt 2 doubles the base to 2s; jitter from 0.8 to 1.2 gives 1600 to 2400 ms.
    EXPECT_TRUE(fixture.scheduler.fire(1600ms, 2400ms));
}

TEST(ChatConnectionTest, RefusedTokenStopsWithoutRetryAndHeadersComeInOrder)
{
    // 401 is the one refusal tested here that ends the loop; 426 and 503 lead to a retry.
    LoopbackHttpServer server([](const QByteArray&) { return refusal(401); });
    ManualScheduler scheduler;
    ChatConnection connection(configurationFor(server.port()), testEnvironment(scheduler));
    auto stream = connection.events();
    connection.start();

    EXPECT_EQ(nextEvent(*stream), stateEvent(State::connecting()));
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::connected()));
    EXPECT_EQ(nextEvent(*stream), ChatConnectionEvent(ConnectionEvent::AuthRejected{}));
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::stopped()));
    EXPECT_TRUE(scheduler.pending().empty()); // no back-off, no heartbeat
    // Stopping by itself leaves nothing further queued behind the stopped state.
    EXPECT_EQ(stream->pendingCount(), 0u);

    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray head = server.requests()[0];
    EXPECT_TRUE(head.startsWith("GET /v1/ws HTTP/1.1\r\n"));
    // The leading line break ties each match to the start of a header line, and the trailing one
    // fixes the whole value.
    const qsizetype platform = head.indexOf("\r\nX-QELV-Platform: macos\r\n");
    const qsizetype build = head.indexOf("\r\nX-QELV-Build: " + QByteArray::number(TESSARIN_BUILD_NUMBER) + "\r\n");
    const qsizetype authorization = head.indexOf("\r\nAuthorization: Bearer secret-token");
    // indexOf gives -1 for a missing header, so this chain proves presence as well as order.
    EXPECT_GT(platform, 0);
    EXPECT_GT(build, platform);
    EXPECT_GT(authorization, build);

    // The loop has ended by itself; start() does nothing until the owner halts it.
    connection.start();
    EXPECT_EQ(connection.currentState(), State::stopped());
}

TEST(ChatConnectionTest, OutdatedClientIsAnnouncedAndRetried)
{
    LoopbackHttpServer server([](const QByteArray&) { return refusal(426); });
    ManualScheduler scheduler;
    // The signal comes from one shared instance, so the spy is made before the connection starts
    // and counts only what happens during this test.
    QSignalSpy upgrade(&ClientReleaseIdentity::instance(), &ClientReleaseIdentity::upgradeRequired);
    ChatConnection connection(configurationFor(server.port()), testEnvironment(scheduler));
    auto stream = connection.events();
    connection.start();

    EXPECT_EQ(nextEvent(*stream), stateEvent(State::connecting()));
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::connected()));
    EXPECT_EQ(nextEvent(*stream),
              ChatConnectionEvent(ConnectionEvent::TransportError{QStringLiteral("服务器拒绝了连接升级 (HTTP 426)")}));
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::waitingToReconnect(1)));
    EXPECT_EQ(upgrade.count(), 1);

    ASSERT_TRUE(scheduler.fire(800ms, 1200ms));
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::connecting()));
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::connected()));
    nextEvent(*stream);
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::waitingToReconnect(2)));
    // Each refused attempt announces the upgrade again; it is not limited to the first.
    EXPECT_EQ(upgrade.count(), 2);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(ChatConnectionTest, UpgradeRequiredCloseReasonIsAnnounced)
{
    WebSocketFixture fixture;
    QSignalSpy upgrade(&ClientReleaseIdentity::instance(), &ClientReleaseIdentity::upgradeRequired);
    QWebSocket* server = fixture.startAndAccept();
    // Here the upgrade succeeded and the demand comes later, as the reason text of a close frame
    // instead of an HTTP status. It must raise the same signal and still lead to a retry.
    server->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("upgrade_required"));
    EXPECT_TRUE(std::holds_alternative<ConnectionEvent::TransportError>(nextEvent(*fixture.stream)));
    EXPECT_EQ(nextEvent(*fixture.stream), stateEvent(State::waitingToReconnect(1)));
    EXPECT_EQ(upgrade.count(), 1);
}

TEST(ChatConnectionTest, StreamKeepsTheNewest256UndeliveredEvents)
{
    WebSocketFixture fixture;
    QWebSocket* server = fixture.startAndAccept();
    // Created after the connecting and connected events were read, so it counts the backlog frames
    // alone.
    QSignalSpy yielded(fixture.stream.get(), &ChatConnectionEventStream::eventYielded);
    for (int count = 1; count <= 300; ++count) {
        QByteArray frame = QByteArray::fromHex("84");
        bytes::appendUInt64BE(frame, static_cast<quint64>(count));
        server->sendBinaryMessage(frame);
    }
    // Waits on the signal without reading the stream, since taking events out would keep the
    // buffer from overflowing.
    while (yielded.count() < 300)
        ASSERT_TRUE(yielded.wait(5000));

    ASSERT_EQ(fixture.stream->pendingCount(), 256u);
    // Of 300 events the oldest 44 were dropped to keep 256, so the first one left is number 45.
    EXPECT_EQ(fixture.stream->tryNext(), ChatConnectionEvent(ConnectionEvent::Inbound{Frame::Backlog{45}}));
    std::optional<ChatConnectionEvent> last;
    while (auto event = fixture.stream->tryNext())
        last = event;
    EXPECT_EQ(last, ChatConnectionEvent(ConnectionEvent::Inbound{Frame::Backlog{300}}));
}

TEST(ChatConnectionTest, StopEndsABackoffWaitAndFinishesTheStream)
{
    LoopbackHttpServer server([](const QByteArray&) { return refusal(503); });
    ManualScheduler scheduler;
    ChatConnection connection(configurationFor(server.port()), testEnvironment(scheduler));
    auto stream = connection.events();
    connection.start();
    // One refused attempt yields four events: connecting, connected, the transport error and the
    // wait.
    for (int i = 0; i < 4; ++i)
        nextEvent(*stream);
    ASSERT_EQ(connection.currentState(), State::waitingToReconnect(1));
    // A write during the back-off fails at once; it is not held for the next connection.
    EXPECT_THROW(runTask(connection.ack(1)), ChatConnection::SendError);

    connection.stop();
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::stopped()));
    // After the stopped state the stream ends, which next() reports as an empty optional.
    EXPECT_EQ(runTask(stream->next()), std::nullopt);
    EXPECT_TRUE(scheduler.pending().empty());
    // A stopped connection hands out a new stream, so a reader who kept the finished one has to
    // ask again.
    EXPECT_NE(connection.events(), stream);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(ChatConnectionTest, StopLetsTheRunningLoopReturnWhereverItWaits)
{
    // The loop waits on an open socket, on an upgrade answer that never comes, or on a back-off.
    QWebSocketServer upgrading(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(upgrading.listen(QHostAddress::LocalHost, 0));
    // The system completes the TCP connection for a listening socket, but nothing here reads the
    // request, so the upgrade stays unanswered.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    LoopbackHttpServer refusing([](const QByteArray&) { return refusal(503); });
    struct Case {
        const char* name;
        quint16 port;
        State waitingIn;
        // How many events to read until the loop sits in the wait under test: two when it stops at
        // connected, four when a refusal has led to a back-off.
        int eventsBefore;
    };
    const std::vector<Case> cases = {
        {"open socket", upgrading.serverPort(), State::connected(), 2},
        {"upgrade answer", silent.serverPort(), State::connected(), 2},
        {"back-off", refusing.port(), State::waitingToReconnect(1), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler scheduler;
        ChatConnection connection(configurationFor(c.port), testEnvironment(scheduler));
        auto stream = connection.events();
        connection.start();
        for (int i = 0; i < c.eventsBefore; ++i)
            nextEvent(*stream);
        ASSERT_EQ(connection.currentState(), c.waitingIn);
        // stop() must have something to end; without this check the case could pass with a loop
        // that had already returned.
        EXPECT_TRUE(connection.hasRunningLoop());

        connection.stop();
        // Nothing but the event loop has to turn for the loop's frame to finish.
        EXPECT_NO_THROW(runTask(connection.untilStopped(), 5s));
        EXPECT_FALSE(connection.hasRunningLoop());
        EXPECT_TRUE(scheduler.pending().empty());
    }
}

TEST(ChatConnectionTest, EveryWriteOnAConnectionNeverStartedIsRefused)
{
    ManualScheduler scheduler;
    // The port is never contacted, because start() is not called.
    ChatConnection connection(configurationFor(1), testEnvironment(scheduler));
    Envelope envelope;
    envelope.sig = QByteArray(64, 's');
    // Kept as functions so that each task is made inside the try block, where a throw while making
    // it or while running it is caught alike.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<void>()>>> writes = {
        {"sendData", [&] { return connection.sendData(QByteArray("frame")); }},
        {"send", [&] { return connection.send(envelope, false); }},
        {"ack", [&] { return connection.ack(3); }},
        {"requestBacklog", [&] { return connection.requestBacklog(0, 100); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        try {
            runTask(write());
            ADD_FAILURE() << "the write was not refused";
        } catch (const ChatConnection::SendError& error) {
            EXPECT_STREQ(error.what(), "notConnected");
        }
    }
    // An envelope that cannot be encoded is reported through the task as well.
    EXPECT_THROW(runTask(connection.send(Envelope{}, false)), ProtoError);
    EXPECT_EQ(connection.currentState(), State::idle());
}

TEST(ChatConnectionTest, ReconnectNowCutsTheWaitAndResetsTheCount)
{
    LoopbackHttpServer server([](const QByteArray&) { return refusal(503); });
    ManualScheduler scheduler;
    ChatConnection connection(configurationFor(server.port()), testEnvironment(scheduler));
    auto stream = connection.events();
    connection.start();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        for (int i = 0; i < 4; ++i)
            nextEvent(*stream);
        ASSERT_EQ(connection.currentState(), State::waitingToReconnect(attempt));
        // The third wait is left pending on purpose, for reconnectNow() to cut short.
        if (attempt < 3) {
            // A wide range, as the delay differs between attempts; it still excludes the 25s
            // heartbeat.
            ASSERT_TRUE(scheduler.fire(1ms, 10s));
        }
    }
    connection.reconnectNow();
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::connecting()));
    nextEvent(*stream);
    nextEvent(*stream);
    // Without the reset this failure would be attempt 4.
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::waitingToReconnect(1)));
    connection.stop();
}

TEST(ChatConnectionTest, ConsumerCancellingHaltsAndClosesGoingAway)
{
    // A raw server accepts the upgrade by hand and keeps every byte the client sends after it.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QTcpSocket* peer = nullptr;
    QByteArray afterUpgrade;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [&] {
            QByteArray data = peer->readAll();
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end >= 0 && data.startsWith("GET ")) {
                // 19 is the length of "Sec-WebSocket-Key: ", so keyAt points at the value.
                const qsizetype keyAt = data.indexOf("Sec-WebSocket-Key: ") + 19;
                const QByteArray key = data.mid(keyAt, data.indexOf("\r\n", keyAt) - keyAt);
                // The WebSocket protocol has the server prove it understood the request by hashing
                // the client's key with this fixed GUID. A wrong value would make the client drop
                // the connection.
                const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                                   QCryptographicHash::Sha1).toBase64();
                peer->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
                // Cuts off the HTTP head, so that the offsets used below count from the first
                // frame byte.
                data = data.mid(end + 4);
            }
            afterUpgrade += data;
        });
    });

    ManualScheduler scheduler;
    ChatConnection connection(configurationFor(server.serverPort()), testEnvironment(scheduler));
    auto stream = connection.events();
    connection.start();
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::connecting()));
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::connected()));
    // Once the upgrade is through, a send reaches the server.
    const auto waitForBytes = [&](qsizetype count) {
        while (afterUpgrade.size() < count) {
            // A spy needs an existing sender: until the client has connected, only the server can
            // be watched.
            if (peer) {
                QSignalSpy spy(peer, &QTcpSocket::readyRead);
                ASSERT_TRUE(spy.wait(5000));
            } else {
                QSignalSpy spy(&server, &QTcpServer::newConnection);
                ASSERT_TRUE(spy.wait(5000));
            }
        }
    };
    runTask(connection.ack(7));
    // The ack frame takes 15 bytes: 2 of header, 4 of mask, and 9 of payload (a type byte and an
    // eight-byte number).
    waitForBytes(15);

    // The reader gives up its stream and nobody calls stop(); that alone has to halt the
    // connection.
    stream->cancel();
    // Eight more bytes for the close frame: header 2, mask 4, status code 2.
    waitForBytes(15 + 8);
    EXPECT_EQ(connection.currentState(), State::stopped());
    // Close frame: FIN + opcode 8, masked, two payload bytes holding 1001 (03 e9).
    const QByteArray close = afterUpgrade.mid(15, 8);
    EXPECT_EQ(static_cast<quint8>(close[0]), 0x88);
    EXPECT_EQ(static_cast<quint8>(close[1]), 0x82);
    // Clients mask their payload, with the mask in bytes 2 to 5. XOR of payload byte 6 with mask
    // byte 2, and of 7 with 3, restores the code.
    EXPECT_EQ(static_cast<quint8>(close[6] ^ close[2]), 0x03);
    EXPECT_EQ(static_cast<quint8>(close[7] ^ close[3]), 0xe9);
}

TEST(ChatConnectionTest, TokenIsNeverSentInClearToARemoteHost)
{
    ManualScheduler scheduler;
    // Names under .invalid never resolve. The other tests use the same ws scheme with a loopback
    // address, which is accepted.
    ChatConnection connection(configurationFor(80, QStringLiteral("chat.example.invalid")), testEnvironment(scheduler));
    auto stream = connection.events();
    connection.start();
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::connecting()));
    // The error follows connecting directly, with no connected state between: the attempt is
    // turned down before it gets that far. It is then retried like any other failure.
    const auto error = nextEvent(*stream);
    ASSERT_TRUE(std::holds_alternative<ConnectionEvent::TransportError>(error));
    EXPECT_TRUE(std::get<ConnectionEvent::TransportError>(error).text.contains(QStringLiteral("未加密")));
    EXPECT_EQ(nextEvent(*stream), stateEvent(State::waitingToReconnect(1)));
}

TEST(ChatConnectionTest, BackoffDelayGrowsAndIsCapped)
{
    struct Case {
        int attempt;
        double jitter;
        qint64 expectedMs;
    };
    // The delay doubles from the base: attempt 6 gives 1s times 32. Attempt 7 would be 64s and is
    // cut to 60s. Jitter is applied after the cap, so attempt 40 can reach 72s, and the large
    // number shows that the doubling does not overflow. Attempt 0 means no wait.
    const Case cases[] = {
        {0, 1.0, 0},        {1, 0.8, 800},      {1, 1.2, 1200},     {2, 1.0, 2000},
        {6, 1.0, 32000},    {7, 1.0, 60000},    {40, 0.8, 48000},   {40, 1.2, 72000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatConnection::backoffDelay(c.attempt, 1s, 60s, c.jitter).count(), c.expectedMs) << c.attempt;
}

TEST(ChatConnectionTest, RestBaseFollowsTheWebSocketUrl)
{
    struct Case {
        const char* webSocket;
        const char* rest;
    };
    // The scheme always moves from ws to http or from wss to https. The path is removed only when
    // the URL ends in exactly /v1/ws; with a query or another path, the rest stays as it was.
    const Case cases[] = {
        {"wss://chat.example:8443/v1/ws", "https://chat.example:8443"},
        {"ws://127.0.0.1:9000/v1/ws", "http://127.0.0.1:9000"},
        {"wss://chat.example/v1/ws?x=1", "https://chat.example/v1/ws?x=1"},
        {"wss://chat.example/other", "https://chat.example/other"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatConnection::restBase(QUrl(QString::fromLatin1(c.webSocket))), QUrl(QString::fromLatin1(c.rest)))
            << c.webSocket;
}

TEST(ChatConnectionTest, SocketUrlKeepsCustomServersAndUsesTheHealthyBuiltInEndpoint)
{
    const TessarinServer::Endpoints endpoints{QUrl(QStringLiteral("https://chat.example")),
                                              QUrl(QStringLiteral("https://192.0.2.1:2053")),
                                              QStringLiteral("alias.example")};
    const QUrl custom(QStringLiteral("wss://chat.other:8443/v1/ws"));
    // The host of `custom` is not among the built-in endpoints, so its URL comes back unchanged
    // and its own base is the only candidate.
    EXPECT_EQ(ChatConnection::socketURL(ChatConnection::restBase(custom), custom, endpoints), custom);
    EXPECT_EQ(TessarinEndpointRouter::candidates(ChatConnection::restBase(custom), endpoints),
              QList<QUrl>{QUrl(QStringLiteral("https://chat.other:8443"))});

    const QUrl configured(QStringLiteral("wss://chat.example/v1/ws"));
    EXPECT_EQ(ChatConnection::socketURL(endpoints.fallback, configured, endpoints),
              QUrl(QStringLiteral("wss://192.0.2.1:2053/v1/ws")));
    EXPECT_EQ(ChatConnection::socketURL(endpoints.primary, configured, endpoints),
              QUrl(QStringLiteral("wss://chat.example/v1/ws")));
}
