// Two real engines in one process on 127.0.0.1.
#include "Platform/CallMedia/CallEngineError.h"
#include "Platform/CallMedia/DtlsSrtpSession.h"
#include "Platform/CallMedia/WebRTCCallEngine.h"
#include "WaitUntil.h"
#include "tests/support/RunTask.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace tessarin::test {
namespace {

// The dominant frequency of a mono 48-kHz signal, from its zero crossings.
double toneFrequency(const QByteArray& pcm)
{
    // Reads the buffer as signed 16-bit samples, two bytes each. A sine crosses zero twice per
    // period, so one second (48000 samples) of an 880 Hz tone gives about 1760 crossings, and 1760
    // / 2 / 1 is 880.
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    int crossings = 0;
    for (qsizetype i = 1; i < count; ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    // An empty buffer divides zero by zero and yields NaN, which fails an EXPECT_NEAR, so callers
    // first wait for enough audio.
    return crossings / 2.0 / (static_cast<double>(count) / 48000.0);
}

// The largest sample magnitude of a mono 16-bit signal.
int loudestSample(const QByteArray& pcm)
{
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    int loudest = 0;
    // Widening to int leaves room for the magnitude of -32768, which is 32768 and does not fit in
    // 16 bits. An empty buffer gives 0, the same as silence.
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
    return loudest;
}

// One end of the call: an engine plus everything its callbacks have reported so far. The callbacks
// capture this, so a Side must stay at one address for as long as its engine can call back.
struct Side {
    std::unique_ptr<WebRTCCallEngine> engine;
    QByteArray decoded;
    QList<CallMediaState> states;
    int failures = 0;
    QList<CallMediaStats> stats;

    explicit Side(int frequency, QString sink = QStringLiteral("fakesink sync=false"))
        : Side(QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 freq=%1").arg(frequency), std::move(sink))
    {
    }

    Side(QString source, QString sink)
    {
        WebRTCCallEngine::Options options;
        options.audioSource = std::move(source);
        options.audioSink = std::move(sink);
        // Binding to loopback alone keeps the candidates on this machine, which is why the stats
        // are expected to show a "host" candidate.
        options.localAddresses = {QHostAddress(QHostAddress::LocalHost)};
        engine = std::make_unique<WebRTCCallEngine>(options);
        engine->onDecodedAudioForTests = [this](const QByteArray& pcm) { decoded.append(pcm); };
        engine->onStateChange = [this](CallMediaState state) { states.append(state); };
        engine->onFailure = [this] { ++failures; };
        engine->onStats = [this](const CallMediaStats& sample) { stats.append(sample); };
    }
};

class CallEngineLoopbackTest : public ::testing::Test {
protected:
    // Different tones let a test tell whose audio it decodes: the caller must hear 880 Hz and the
    // callee 440 Hz. An engine that looped back its own source would show the wrong one.
    Side caller{440};
    Side callee{880};
    QString firstOffer;

    // Offer, answer and both descriptions applied; the answer may be altered on its way.
    void connect(const std::function<QString(QString)>& alterAnswer = [](QString text) { return text; })
    {
        runTask(caller.engine->prepare({}));
        runTask(callee.engine->prepare({}));
        const QString offer = runTask(caller.engine->createOffer());
        // Kept so that the restart test can compare the ICE credentials of a later offer with
        // these.
        firstOffer = offer;
        const QString answer = runTask(callee.engine->acceptOffer(offer));
        runTask(caller.engine->acceptAnswer(alterAnswer(answer)));
    }

    void TearDown() override
    {
        // The switch is static and outlives the test, so it is put back here, where it also runs
        // after a failed ASSERT. Otherwise the tests that follow would inherit it.
        DtlsSrtpSession::offerOnlyAesCmForTests(false);
        // The engines go first, while the lists their callbacks write to still exist.
        caller.engine.reset();
        callee.engine.reset();
    }
};

TEST_F(CallEngineLoopbackTest, EachSideDecodesTheOthersTone)
{
    // The sizes below are in frames of 1920 bytes: 960 samples of two bytes, or 20 ms at 48 kHz.
    // Sixty frames less the ten skipped leave 50, which is one second.
    connect();
    // One second of audio each way, after the first 10 frames settle.
    ASSERT_TRUE(waitUntil([&] { return caller.decoded.size() > 60 * 1920 && callee.decoded.size() > 60 * 1920; }));
    EXPECT_NEAR(toneFrequency(caller.decoded.mid(10 * 1920)), 880, 25);
    EXPECT_NEAR(toneFrequency(callee.decoded.mid(10 * 1920)), 440, 25);
    EXPECT_TRUE(caller.states.contains(CallMediaState::connected));
    EXPECT_TRUE(callee.states.contains(CallMediaState::connected));
    // Stats arrive through a callback at the engine's own pace, so audio flowing does not mean
    // that a sample is there yet.
    ASSERT_TRUE(waitUntil([&] { return !caller.stats.isEmpty(); }));
    const CallMediaStats sample = caller.stats.last();
    ASSERT_TRUE(sample.srtpCipher);
    // Matching the prefix accepts any AES key length of the authenticated ciphers, while an AES-CM
    // profile name would not match.
    EXPECT_TRUE(sample.srtpCipher->contains(QStringLiteral("AEAD_AES_")));
    EXPECT_EQ(sample.localCandidateType, QStringLiteral("host"));
    EXPECT_EQ(caller.failures + callee.failures, 0);

    // Muted sends silence: the peer keeps decoding frames without the tone.
    callee.engine->setMuted(true);
    ASSERT_TRUE(waitUntil([&] { return caller.decoded.size() > 120 * 1920; }));
    // The last 20 frames are 0.4 s. At volume 0.5 the sine peaks near 16000, so a limit of 500
    // separates silence from tone and still allows for codec residue.
    EXPECT_LT(loudestSample(caller.decoded.right(20 * 1920)), 500);
}

// Devices that fail to open, as a machine without a microphone or speaker has them: the call
// goes on, the engine says which one is missing, and silence goes out in place of the microphone.
TEST(CallEngineDevicesTest, AMicrophoneOrSpeakerThatDoesNotOpenLeavesTheCallGoingAndIsReported)
{
    // The first two name real elements whose file cannot be opened; the third names an element
    // that does not exist. A device can thus fail at opening or already when its element is made.
    const QString noMicrophone = QStringLiteral("filesrc location=/nonexistent/microphone");
    const QString noSpeaker = QStringLiteral("filesink location=/nonexistent/speaker");
    const QString noElement = QStringLiteral("nosuchaudiosrc");
    const QString tone = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 freq=440");
    const QString sink = QStringLiteral("fakesink sync=false");
    struct Case {
        QString source;
        QString sink;
        CallAudioDevices expected;
    };
    // The expected pair is microphone, then speaker. The last case must end like the first,
    // although the source fails in another way.
    for (const Case& c : {Case{noMicrophone, sink, {false, true}}, Case{tone, noSpeaker, {true, false}},
                          Case{noMicrophone, noSpeaker, {false, false}}, Case{noElement, sink, {false, true}}}) {
        SCOPED_TRACE((c.source + u'/' + c.sink).toStdString());
        // Both sides are built anew for each case, so neither audio nor failure counts carry over.
        Side caller(c.source, c.sink);
        Side callee(880);
        EXPECT_EQ(caller.engine->audioDevices(), CallAudioDevices{}) << "before prepare";
        runTask(caller.engine->prepare({}));
        runTask(callee.engine->prepare({}));
        EXPECT_EQ(caller.engine->audioDevices(), c.expected);
        // The callee's source and sink both open, and it still reports the default value, so the
        // default stands for nothing missing.
        EXPECT_EQ(callee.engine->audioDevices(), CallAudioDevices{});
        const QString answer = runTask(callee.engine->acceptOffer(runTask(caller.engine->createOffer())));
        runTask(caller.engine->acceptAnswer(answer));
        // Decoded audio is awaited on the caller even where its speaker failed, so decoding must
        // not depend on a working sink.
        ASSERT_TRUE(waitUntil([&] { return caller.decoded.size() > 30 * 1920 && callee.decoded.size() > 30 * 1920; }));
        // Checks both directions at once: the callee hears near silence exactly when the caller
        // has no microphone. With only the speaker missing, both sides of the comparison are false
        // and the tone must be audible.
        EXPECT_EQ(loudestSample(callee.decoded.mid(10 * 1920)) < 500, !c.expected.microphone);
        EXPECT_NEAR(toneFrequency(caller.decoded.mid(10 * 1920)), 880, 25);
        EXPECT_EQ(caller.failures + callee.failures, 0);
    }
}

TEST_F(CallEngineLoopbackTest, IceRestartKeepsAudioFlowing)
{
    connect();
    // Waits until audio flows, so that the restart hits a running call and not one still
    // connecting.
    ASSERT_TRUE(waitUntil([&] { return callee.decoded.size() > 10 * 1920; }));
    const QString restartOffer = runTask(caller.engine->createRestartOffer());
    const QString restartAnswer = runTask(callee.engine->acceptOffer(restartOffer));
    runTask(caller.engine->acceptAnswer(restartAnswer));
    const auto ufragOf = [](const QString& sdp) {
        // Takes the text after the first marker up to the carriage return. Without a marker the
        // result is empty, which the first check below rules out; otherwise a missing ufrag would
        // pass as a changed one.
        return sdp.section(QStringLiteral("a=ice-ufrag:"), 1, 1).section(u'\r', 0, 0);
    };
    EXPECT_NE(ufragOf(restartOffer), QString());
    EXPECT_NE(ufragOf(restartOffer), ufragOf(firstOffer));
    // Measured after the restart is applied. At least 50 more frames must arrive and only the last
    // 40 are checked, so the tone comes entirely from audio decoded after this point.
    const qsizetype before = callee.decoded.size();
    ASSERT_TRUE(waitUntil([&] { return callee.decoded.size() > before + 50 * 1920; }));
    EXPECT_NEAR(toneFrequency(callee.decoded.right(40 * 1920)), 440, 25);
    EXPECT_EQ(caller.failures + callee.failures, 0);
}

TEST_F(CallEngineLoopbackTest, TamperedPacketIsDropped)
{
    QList<QByteArray> sent;
    caller.engine->onSentDatagramForTests = [&](const QByteArray& datagram) {
        // A first byte of 128 or more marks RTP or RTCP, whose version bits are 10; STUN and DTLS
        // start lower. The size limit keeps the byte changed below past the 12-byte fixed RTP
        // header: in 41 bytes it is at index 21.
        if (!datagram.isEmpty() && static_cast<uchar>(datagram[0]) >= 128 && datagram.size() > 40)
            sent.append(datagram);
    };
    connect();
    ASSERT_TRUE(waitUntil([&] { return sent.size() > 5 && callee.decoded.size() > 5 * 1920; }));
    QByteArray tampered = sent.last();
    // One flipped bit is enough for the packet's authentication to reject it.
    tampered[tampered.size() - 20] = static_cast<char>(tampered[tampered.size() - 20] ^ 0x01);
    const qint64 before = callee.engine->droppedPacketsForTests();
    callee.engine->receiveDatagramForTests(tampered);
    EXPECT_EQ(callee.engine->droppedPacketsForTests(), before + 1);
}

TEST_F(CallEngineLoopbackTest, WrongFingerprintFailsTheCall)
{
    connect([](QString answer) {
        // The marker is 22 characters long, so this is the index of the first hex digit. The swap
        // gives a different but still valid digit, so the answer parses and only the comparison
        // with the certificate can fail.
        const qsizetype at = answer.indexOf(QStringLiteral("a=fingerprint:sha-256 ")) + 22;
        answer[at] = answer[at] == u'A' ? u'B' : u'A';
        return answer;
    });
    // Either side may notice first, so one failure is enough here.
    ASSERT_TRUE(waitUntil([&] { return caller.failures + callee.failures > 0; }));
    EXPECT_TRUE(caller.engine->isClosed() || callee.engine->isClosed());
}

TEST_F(CallEngineLoopbackTest, AesCmOnlyPeerFailsTheCall)
{
    // Must be set before connect, as the handshake offers its profiles then. Both engines share
    // the process and therefore the switch.
    DtlsSrtpSession::offerOnlyAesCmForTests(true);
    connect();
    ASSERT_TRUE(waitUntil([&] { return caller.failures > 0 && callee.failures > 0; }));
}

TEST_F(CallEngineLoopbackTest, OperationsBeforePrepareAndAfterClose)
{
    // Runs the task and returns the kind of error it threw. A task that succeeds gives
    // mediaUnavailable, a kind no check below expects, so success shows up as a failure.
    const auto kindOf = [](QCoro::Task<QString> task) {
        try {
            runTask(std::move(task));
        } catch (const CallEngineError& error) {
            return error.kind();
        }
        return CallEngineError::Kind::mediaUnavailable;
    };
    EXPECT_EQ(kindOf(caller.engine->createOffer()), CallEngineError::Kind::notPrepared);
    // Candidates may arrive before prepare; this must complete without throwing.
    runTask(caller.engine->addRemoteCandidates({{QStringLiteral("candidate:1 1 udp 1 127.0.0.1 9 typ host"), std::nullopt, 0}}));
    caller.engine->close();
    // Closing twice must be harmless.
    caller.engine->close();
    EXPECT_EQ(kindOf(caller.engine->createOffer()), CallEngineError::Kind::closed);
    EXPECT_THROW(runTask(caller.engine->prepare({})), CallEngineError);
    // Side installed this callback in its constructor, so an empty one shows that close dropped
    // it.
    EXPECT_FALSE(caller.engine->onStateChange);
}

} // namespace
} // namespace tessarin::test
