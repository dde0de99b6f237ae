// Engines limited to relay candidates, through a TURN server on 127.0.0.1 with its own config.
#include "CoordinatorFixture.h"
#include "WaitUntil.h"

#include "Platform/CallMedia/WebRTCCallEngine.h"
#include "tests/support/RunTask.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QProcess>
#include <QtEndian>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cstring>

namespace tessarin::test {
namespace {

// Binding to port 0 lets the system choose an unused port. The socket closes on return, so the
// number is only a candidate and SetUp has to confirm it by probing the server.
quint16 freePort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

// True once something on the port answers a STUN binding request: the server's own log says it is
// made before its listeners are, and a port found free may be taken by another test meanwhile.
bool answersBindingRequest(quint16 port)
{
    QUdpSocket socket;
    // A STUN header without attributes is 20 bytes: the type in the first two, a zero length in
    // the next two, the cookie at offset 4 and the transaction id at offset 8.
    QByteArray request(20, '\0');
    request[1] = 0x01;
    const quint32 cookie = qToBigEndian<quint32>(0x2112A442);
    std::memcpy(request.data() + 4, &cookie, 4);
    // The transaction id is a fixed pattern, from 8 * 7 = 56 up to 19 * 7 = 133, which the reply
    // has to echo.
    for (int i = 8; i < 20; ++i)
        request[i] = char(i * 7);
    // A datagram sent before the server listens is lost, so the request is sent again on each
    // attempt. With 200 ms waits, 25 attempts last about five seconds at most.
    for (int attempt = 0; attempt < 25; ++attempt) {
        socket.writeDatagram(request, QHostAddress::LocalHost, port);
        if (socket.waitForReadyRead(200)) {
            const QByteArray response = socket.receiveDatagram().data();
            // 0x0101 is the success response to a binding request, and the echoed id ties it to
            // this request. The first datagram received decides: one that does not match gives
            // false without another attempt.
            return response.size() >= 20 && response.at(0) == 0x01 && response.at(1) == 0x01
                && response.mid(8, 12) == request.mid(8, 12);
        }
    }
    return false;
}

// Runs a real TURN server process on the loopback address for each test and supplies engines and
// credentials that point at it.
class CallRelayTest : public ::testing::Test {
protected:
    // Holds the server's pid file, log and database. It is declared before the process, so it is
    // destroyed after it.
    QTemporaryDir folder;
    QProcess server;
    // Stays 0 until a server has answered, which is what the loop in SetUp and its final assertion
    // test for.
    quint16 port = 0;

    void SetUp() override
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("turnserver"));
        if (program.isEmpty())
            GTEST_SKIP() << "turnserver (coturn) is not installed";
        // Relay ports above the ephemeral range, a block per process, so engines and servers of
        // tests running beside this one do not hold them.
        const int relayBase = 61000 + int(QCoreApplication::applicationPid() % 40) * 100;
        // With process id 1234, 1234 % 40 is 34, so the relay ports are 64400 to 64499. The
        // highest block ends at 64999, inside the port range.
        for (int attempt = 0; attempt < 3 && port == 0; ++attempt) {
            const quint16 candidate = freePort();
            server.setProgram(program);
            server.setArguments({QStringLiteral("-n"), QStringLiteral("--listening-ip=127.0.0.1"),
                                 QStringLiteral("--relay-ip=127.0.0.1"), QStringLiteral("--listening-port=%1").arg(candidate),
                                 QStringLiteral("--min-port=%1").arg(relayBase), QStringLiteral("--max-port=%1").arg(relayBase + 99),
                                 QStringLiteral("--lt-cred-mech"), QStringLiteral("--user=ann:right-password"),
                                 QStringLiteral("--realm=tessarin.test"), QStringLiteral("--no-tls"), QStringLiteral("--no-dtls"),
                                 QStringLiteral("--no-cli"), QStringLiteral("--allow-loopback-peers"),
                                 QStringLiteral("--pidfile=") + folder.filePath(QStringLiteral("turn.pid")),
                                 QStringLiteral("--simple-log"), QStringLiteral("--log-file=") + folder.filePath(QStringLiteral("turn.log")),
                                 QStringLiteral("--userdb=") + folder.filePath(QStringLiteral("turn.db"))});
            server.start();
            ASSERT_TRUE(server.waitForStarted());
            if (answersBindingRequest(candidate))
                port = candidate;
            else
                stopServer();
        }
        ASSERT_NE(port, 0) << "the TURN server never answered";
    }

    void stopServer()
    {
        // The check makes this harmless when nothing was started, and lets SetUp and TearDown
        // share it.
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000))
                server.kill();
            // Waits for the exit after a kill too, because the next attempt starts the same
            // QProcess, which cannot start while it is still running.
            server.waitForFinished(5000);
        }
    }

    std::string serverLog() const
    {
        QFile log(folder.filePath(QStringLiteral("turn.log")));
        // Only the last 4000 bytes go into the failure message; a log that cannot be opened gives
        // an empty string.
        return log.open(QIODevice::ReadOnly) ? log.readAll().right(4000).toStdString() : std::string();
    }

    // GoogleTest calls this after a skipped or failed SetUp as well.
    void TearDown() override { stopServer(); }

    // A generated sine tone and a sink that discards its input take the place of audio devices, so
    // the test needs no sound hardware.
    std::unique_ptr<WebRTCCallEngine> engine(int frequency)
    {
        WebRTCCallEngine::Options options;
        options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=%1").arg(frequency);
        options.audioSink = QStringLiteral("fakesink sync=false");
        options.localAddresses = {QHostAddress(QHostAddress::LocalHost)};
        options.relayOnly = true;
        return std::make_unique<WebRTCCallEngine>(options);
    }

    // Reads the port at the time of the call, so it is valid only once SetUp has found a working
    // server.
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
    // The flag latches, so a later candidate of another type cannot clear it. The handlers are set
    // before prepare so that no early candidate is missed.
    caller->onLocalCandidate = [&](const CallICECandidate& candidate) {
        callerRelayed = callerRelayed || candidate.c.contains(QStringLiteral(" typ relay"));
    };
    callee->onLocalCandidate = [&](const CallICECandidate& candidate) {
        calleeRelayed = calleeRelayed || candidate.c.contains(QStringLiteral(" typ relay"));
    };
    runTask(caller->prepare(turn(QStringLiteral("right-password"))));
    runTask(callee->prepare(turn(QStringLiteral("right-password"))));
    ASSERT_TRUE(waitUntil([&] { return callerRelayed && calleeRelayed; })) << serverLog();
    const QString offer = runTask(caller->createOffer());
    // The relay-only limit must show in the description itself: a relay candidate present and no
    // host candidate beside it.
    EXPECT_TRUE(offer.contains(QStringLiteral(" typ relay")));
    EXPECT_FALSE(offer.contains(QStringLiteral(" typ host")));
    const QString answer = runTask(callee->acceptOffer(offer));
    runTask(caller->acceptAnswer(answer));
    // Over 25 * 1920 = 48000 bytes of decoded audio must arrive, so a first stray packet is not
    // enough, and one statistics sample is needed for the checks below.
    ASSERT_TRUE(waitUntil([&] { return decoded.size() > 25 * 1920 && !stats.isEmpty(); }));
    EXPECT_EQ(stats.last().localCandidateType, QStringLiteral("relay"));
    EXPECT_EQ(stats.last().usingRelay, true);
}

TEST_F(CallRelayTest, WrongCredentialsGiveNoRelayCandidate)
{
    auto caller = engine(440);
    runTask(caller->prepare(turn(QStringLiteral("wrong-password"))));
    // Refused credentials do not make createOffer fail: it still returns an offer, only without
    // candidates.
    const QString offer = runTask(caller->createOffer());
    EXPECT_FALSE(offer.contains(QStringLiteral("a=candidate:")));
}

TEST_F(CallRelayTest, WrongCredentialsEndTheCallOnTheConnectingTimer)
{
    // A caller whose relay-only engine gets refused credentials, answered by a callee refused too.
    CallHarness harness;
    harness.session->credentials = TurnCredentials{{QStringLiteral("turn:127.0.0.1:%1?transport=udp").arg(port)},
                                                   QStringLiteral("ann"), QStringLiteral("wrong-password"), 600};
    // Replaces the harness's coordinator with one that builds real engines. This has to come
    // before outgoingRinging, since the call lives in the coordinator.
    CallCoordinator::Dependencies dependencies;
    dependencies.session = harness.session;
    dependencies.clock = harness.clock;
    dependencies.soundOutput = harness.sounds;
    dependencies.soundFolder = harness.soundFolder.path();
    dependencies.engineFactory = [this] { return std::shared_ptr<WebRTCCallEngine>(engine(440)); };
    harness.coordinator = std::make_unique<CallCoordinator>(std::move(dependencies));

    harness.outgoingRinging();
    // The real engine works asynchronously, so the invite may be sent some time after the call
    // begins.
    ASSERT_TRUE(waitUntil([&] { return !harness.session->invitedDescriptions.isEmpty(); }));
    const QString offer = harness.session->invitedDescriptions.first();
    EXPECT_FALSE(offer.contains(QStringLiteral("a=candidate:")));
    auto callee = engine(880);
    runTask(callee->prepare(turn(QStringLiteral("wrong-password"))));
    CallSignal answer = harness.answer(harness.callA, harness.peerDevice);
    // The signal needs the description a real engine made for this offer in order to be applied.
    answer.sdp = runTask(callee->acceptOffer(offer));
    runTask(harness.coordinator->handle(answer));
    // The clock is moved by hand, so the timer must exist before the advance; time advanced
    // earlier would not count towards it.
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
