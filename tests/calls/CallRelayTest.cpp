// Engines limited to relay candidates, through a TURN server on 127.0.0.1 with its own config.
#include "CoordinatorFixture.h"
#include "WaitUntil.h"

#include "Platform/CallMedia/WebRTCCallEngine.h"
#include "tests/support/RunTask.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

quint16 freePort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

class CallRelayTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QProcess server;
    quint16 port = freePort();

    void SetUp() override
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("turnserver"));
        if (program.isEmpty())
            GTEST_SKIP() << "turnserver (coturn) is not installed";
        server.setProgram(program);
        server.setArguments({QStringLiteral("-n"), QStringLiteral("--listening-ip=127.0.0.1"),
                             QStringLiteral("--relay-ip=127.0.0.1"), QStringLiteral("--listening-port=%1").arg(port),
                             QStringLiteral("--min-port=50000"), QStringLiteral("--max-port=50100"),
                             QStringLiteral("--lt-cred-mech"), QStringLiteral("--user=ann:right-password"),
                             QStringLiteral("--realm=tessarin.test"), QStringLiteral("--no-tls"), QStringLiteral("--no-dtls"),
                             QStringLiteral("--no-cli"), QStringLiteral("--allow-loopback-peers"),
                             QStringLiteral("--pidfile=") + folder.filePath(QStringLiteral("turn.pid")),
                             QStringLiteral("--simple-log"), QStringLiteral("--log-file=") + folder.filePath(QStringLiteral("turn.log")),
                             QStringLiteral("--userdb=") + folder.filePath(QStringLiteral("turn.db"))});
        server.start();
        ASSERT_TRUE(server.waitForStarted());
        // Ready once its log says its servers are made.
        ASSERT_TRUE(waitUntil([&] {
            QFile log(folder.filePath(QStringLiteral("turn.log")));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("Total General servers");
        }, 10000));
    }

    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000))
                server.kill();
            server.waitForFinished(5000);
        }
    }

    std::unique_ptr<WebRTCCallEngine> engine(int frequency)
    {
        WebRTCCallEngine::Options options;
        options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=%1").arg(frequency);
        options.audioSink = QStringLiteral("fakesink sync=false");
        options.localAddresses = {QHostAddress(QHostAddress::LocalHost)};
        options.relayOnly = true;
        return std::make_unique<WebRTCCallEngine>(options);
    }

    IceServerConfig turn(const QString& password) const
    {
        return {{QStringLiteral("turn:127.0.0.1:%1?transport=udp").arg(port)}, QStringLiteral("ann"), password};
    }
};

TEST_F(CallRelayTest, RelayOnlyEnginesConnectThroughTheRelay)
{
    auto caller = engine(440);
    auto callee = engine(880);
    QList<CallMediaStats> stats;
    caller->onStats = [&](const CallMediaStats& sample) { stats.append(sample); };
    QByteArray decoded;
    callee->onDecodedAudioForTests = [&](const QByteArray& pcm) { decoded.append(pcm); };
    // A description holds what was gathered when it was made; the relay's allocation comes from
    // another process and may take longer than the engine's bounded gathering wait, so each
    // description is made once its engine has its relay candidate.
    bool callerRelayed = false;
    bool calleeRelayed = false;
    caller->onLocalCandidate = [&](const CallICECandidate& candidate) {
        callerRelayed = callerRelayed || candidate.c.contains(QStringLiteral(" typ relay"));
    };
    callee->onLocalCandidate = [&](const CallICECandidate& candidate) {
        calleeRelayed = calleeRelayed || candidate.c.contains(QStringLiteral(" typ relay"));
    };
    runTask(caller->prepare(turn(QStringLiteral("right-password"))));
    runTask(callee->prepare(turn(QStringLiteral("right-password"))));
    ASSERT_TRUE(waitUntil([&] { return callerRelayed && calleeRelayed; }));
    const QString offer = runTask(caller->createOffer());
    EXPECT_TRUE(offer.contains(QStringLiteral(" typ relay")));
    EXPECT_FALSE(offer.contains(QStringLiteral(" typ host")));
    const QString answer = runTask(callee->acceptOffer(offer));
    runTask(caller->acceptAnswer(answer));
    ASSERT_TRUE(waitUntil([&] { return decoded.size() > 25 * 1920 && !stats.isEmpty(); }));
    EXPECT_EQ(stats.last().localCandidateType, QStringLiteral("relay"));
    EXPECT_EQ(stats.last().usingRelay, true);
}

TEST_F(CallRelayTest, WrongCredentialsGiveNoRelayCandidate)
{
    auto caller = engine(440);
    runTask(caller->prepare(turn(QStringLiteral("wrong-password"))));
    const QString offer = runTask(caller->createOffer());
    EXPECT_FALSE(offer.contains(QStringLiteral("a=candidate:")));
}

TEST_F(CallRelayTest, WrongCredentialsEndTheCallOnTheConnectingTimer)
{
    // A caller whose relay-only engine gets refused credentials, answered by a callee refused too.
    CallHarness harness;
    harness.session->credentials = TurnCredentials{{QStringLiteral("turn:127.0.0.1:%1?transport=udp").arg(port)},
                                                   QStringLiteral("ann"), QStringLiteral("wrong-password"), 600};
    CallCoordinator::Dependencies dependencies;
    dependencies.session = harness.session;
    dependencies.clock = harness.clock;
    dependencies.soundOutput = harness.sounds;
    dependencies.soundFolder = harness.soundFolder.path();
    dependencies.engineFactory = [this] { return std::shared_ptr<WebRTCCallEngine>(engine(440)); };
    harness.coordinator = std::make_unique<CallCoordinator>(std::move(dependencies));

    harness.outgoingRinging();
    ASSERT_TRUE(waitUntil([&] { return !harness.session->invitedDescriptions.isEmpty(); }));
    const QString offer = harness.session->invitedDescriptions.first();
    EXPECT_FALSE(offer.contains(QStringLiteral("a=candidate:")));
    auto callee = engine(880);
    runTask(callee->prepare(turn(QStringLiteral("wrong-password"))));
    CallSignal answer = harness.answer(harness.callA, harness.peerDevice);
    answer.sdp = runTask(callee->acceptOffer(offer));
    runTask(harness.coordinator->handle(answer));
    ASSERT_TRUE(waitUntil([&] { return harness.coordinator->hasTimer(CallTimer::connecting); }));
    EXPECT_EQ(harness.phase(), CallPhase::connecting());

    // Nothing to connect over: the connecting timer ends the call.
    harness.clock->advance(20'000);
    ASSERT_TRUE(waitUntil([&] { return harness.phase() == CallPhase::ended(CallEndReason::failed); }));
    EXPECT_TRUE(harness.session->sent.contains(QStringLiteral("log ") + harness.callA.left(8) + QStringLiteral(" failed 0")))
        << harness.session->sent.join(u'|').toStdString();
}

} // namespace
} // namespace tessarin::test
