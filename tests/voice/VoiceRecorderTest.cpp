// GLib's headers first: they use names that Qt's keywords redefine.
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include "tests/voice/FakeAudioRecorder.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "Tessarin/Model/TaskCancelledError.h"
#include "Tessarin/Voice/GStreamerAudioRecorder.h"
#include "Tessarin/Voice/VoiceRecorder.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace tessarin;
using tessarin::test::FakeAudioRecorder;
using tessarin::test::runTask;

namespace {

// GStreamer source descriptions that stand in for the microphone. With is-live=true the source
// produces samples at clock speed, so the tests wait in real time for the elapsed time to grow.
constexpr char tone[] = "audiotestsrc is-live=true wave=sine freq=440 volume=0.5";
constexpr char silence[] = "audiotestsrc is-live=true wave=silence";

// The defaults mean that nothing could be read: zero seconds and empty caps fail the checks made
// on them.
struct Discovered {
    double seconds = 0;
    QString caps;
};

// Reads the length and the first audio stream's caps back through GStreamer's discoverer, so a
// clip is judged from the file alone and not from what the recorder says about it. It blocks for
// up to the five-second timeout and reports failure only through the empty defaults.
Discovered discover(const QString& path)
{
    Discovered found;
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(5 * GST_SECOND, &error);
    if (!discoverer)
        return found;
    // The discoverer takes a URI, not a path. The encoded bytes are held in a variable because
    // constData() points into them during the call.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    // The error is freed but does not end the function, since the discoverer can return an info
    // object together with an error.
    if (error)
        g_error_free(error);
    if (info) {
        // The duration is an integer in nanoseconds; converting it to double before dividing keeps
        // the fraction of a second.
        found.seconds = double(gst_discoverer_info_get_duration(info)) / GST_SECOND;
        GList* streams = gst_discoverer_info_get_audio_streams(info);
        if (streams) {
            // The caps come with a reference of their own and the string is newly allocated, so
            // both are released here, apart from the stream list.
            GstCaps* caps = gst_discoverer_stream_info_get_caps(static_cast<GstDiscovererStreamInfo*>(streams->data));
            gchar* text = gst_caps_to_string(caps);
            found.caps = QString::fromUtf8(text);
            g_free(text);
            gst_caps_unref(caps);
        }
        gst_discoverer_stream_info_list_free(streams);
        gst_discoverer_info_unref(info);
    }
    g_object_unref(discoverer);
    return found;
}

class VoiceRecorderTest : public ::testing::Test {
protected:
    VoiceRecorder::Environment environment(AudioFileRecorder::Factory factory)
    {
        VoiceRecorder::Environment e;
        e.folder = folder.filePath(QStringLiteral("voice"));
        e.makeRecorder = std::move(factory);
        // Counts the alert and keeps its closing callback in place of a dialog. For the recorder
        // the alert stays open until a test calls closeAlert.
        e.presentPermissionAlert = [this](QWidget*, std::function<void()> closed) {
            ++alertsShown;
            closeAlert = std::move(closed);
        };
        return e;
    }
    // A factory of fakes that keeps the last one for the test to drive.
    AudioFileRecorder::Factory fakes(std::function<void(FakeAudioRecorder&)> setUp = {})
    {
        // setUp runs before the recorder receives the fake, so a flag such as prepares = false
        // already holds for its first call. lastFake stays null until the factory runs, which
        // tests use to show that no recorder was made.
        return [this, setUp](const QString& path, const AudioRecordingSettings&) {
            auto fake = std::make_shared<FakeAudioRecorder>(path);
            if (setUp)
                setUp(*fake);
            lastFake = fake;
            return fake;
        };
    }
    // Gives an empty list for a missing folder too, so it serves tests in which nothing was ever
    // recorded.
    QStringList recordings() const { return QDir(folder.filePath(QStringLiteral("voice"))).entryList(QDir::Files); }

    tessarin::test::TempFolder folder;
    int alertsShown = 0;
    std::function<void()> closeAlert;
    std::shared_ptr<FakeAudioRecorder> lastFake;
};

TEST_F(VoiceRecorderTest, RecordsATestToneIntoAPlayableAACFileWithItsWaveform)
{
    VoiceRecorder recorder(environment(GStreamerAudioRecorder::factory(QString::fromLatin1(tone))));
    runTask(recorder.start());
    ASSERT_TRUE(recorder.isRecording());
    EXPECT_FALSE(recorder.isStarting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.elapsedMs() >= 1000; }, 5000));
    // A sine with amplitude 0.5 has an RMS of about 0.35 (0.5 / 1.414), so 0.2 leaves room below
    // it.
    EXPECT_GT(recorder.level(), 0.2);
    const std::optional<RecordingResult> result = recorder.stop();
    ASSERT_TRUE(result);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.level(), 0.0);
    EXPECT_EQ(recorder.elapsedMs(), result->durationMs);
    EXPECT_GE(result->durationMs, 1000);
    // The wait ends at the first check past 1000 ms; the 400 ms above that allow for polling and a
    // slow machine.
    EXPECT_LT(result->durationMs, 1400);

    // stop() gives the result at once, but the file is read only after finished() has completed,
    // because the container may still be being written until then.
    EXPECT_EQ(runTask(recorder.finished(*result)), *result);
    const QString path = result->url.toLocalFile();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder.filePath(QStringLiteral("voice"))).absoluteFilePath());
    // The name is an upper-case UUID: 8 hex digits, three groups of 4, then 12.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^voice-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.m4a$"))
                    .match(QFileInfo(path).fileName())
                    .hasMatch());
    // In Qt's permission flags 0x0070 covers the group and 0x0007 all others; the owner's bits lie
    // above the mask.
    EXPECT_EQ(QFile::permissions(QFileInfo(path).absolutePath()) & 0x0077, 0); // nobody else reads it
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An MP4 file begins with a four-byte box size followed by the box type, so the type is in
    // bytes 4 to 7.
    EXPECT_EQ(file.read(8).mid(4), QByteArray("ftyp"));
    const Discovered found = discover(path);
    EXPECT_TRUE(found.caps.startsWith(QStringLiteral("audio/mpeg"))) << found.caps.toStdString();
    // GStreamer calls both MP3 and AAC audio/mpeg; version 4 is what tells AAC apart.
    EXPECT_TRUE(found.caps.contains(QStringLiteral("mpegversion=(int)4"))) << found.caps.toStdString();
    EXPECT_TRUE(found.caps.contains(QStringLiteral("rate=(int)24000"))) << found.caps.toStdString();
    EXPECT_NEAR(found.seconds, result->durationMs / 1000.0, 0.3);

    // A steady tone: every bar near the top.
    ASSERT_EQ(result->waveform.size(), 60);
    // Bars are scaled against the loudest sample, so a tone at half volume still comes close to
    // 255. The cast matters because char may be signed, and high bars would then compare as
    // negative.
    for (const char bar : result->waveform)
        EXPECT_GT(quint8(bar), 200);
    EXPECT_EQ(recorder.recordingResult(), result);
    EXPECT_EQ(recorder.stop(), result); // nothing running: the stored result again
}

// The input going away mid-recording (a microphone unplugged) still ends in a clip that plays:
// the stream is ended behind the input, so the muxer writes the file's index.
TEST_F(VoiceRecorderTest, AnInputThatEndsOrFailsMidRecordingStillLeavesAPlayableClip)
{
    struct Case {
        const char* name;
        const char* source;
    };
    // The first source sends end-of-stream after 30 buffers, the second raises an error through
    // identity. In both cases stop() is not called before the wait, so the recorder must notice
    // the end by itself.
    for (const Case& c : {Case{"ends by itself", "audiotestsrc is-live=true num-buffers=30"},
                          Case{"fails", "audiotestsrc is-live=true ! identity error-after=30"}}) {
        SCOPED_TRACE(c.name);
        VoiceRecorder recorder(environment(GStreamerAudioRecorder::factory(QString::fromLatin1(c.source))));
        runTask(recorder.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.isRecording(); }, 5000));
        ASSERT_TRUE(recorder.recordingResult());
        // Nothing is running any more, so stop() only hands back the stored result, which
        // finished() then completes.
        const RecordingResult result = runTask(recorder.finished(*recorder.stop()));
        const Discovered found = discover(result.url.toLocalFile());
        EXPECT_TRUE(found.caps.startsWith(QStringLiteral("audio/mpeg"))) << found.caps.toStdString();
        EXPECT_GT(found.seconds, 0.3);
        QFile::remove(result.url.toLocalFile());
    }
}

TEST_F(VoiceRecorderTest, AFileThatCannotBeFinishedIsDeletedAndNeverHandedOn)
{
    VoiceRecorder recorder(environment(fakes([](FakeAudioRecorder& f) { f.finishes = false; })));
    runTask(recorder.start());
    // The fake's clock moves only when a test sets it. Waiting for exactly 2000 ms shows that the
    // recorder has taken the new reading before stop() is called.
    lastFake->time = 2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.elapsedMs() == 2000; }, 2000));
    const std::optional<RecordingResult> result = recorder.stop();
    // stop() still returns a result for a clip that will turn out broken; the failure appears only
    // in finished(). A caller therefore has to await finished() before using the file.
    ASSERT_TRUE(result);
    try {
        runTask(recorder.finished(*result));
        ADD_FAILURE() << "an unfinished clip was handed on";
    } catch (const VoiceRecorder::RecordingError& e) {
        EXPECT_EQ(e.kind(), VoiceRecorder::RecordingError::Kind::unfinished);
        EXPECT_EQ(e.description(), QStringLiteral("录音已中断，这段语音无法播放，没有发送。请检查麦克风后重新录音。"));
    }
    EXPECT_FALSE(QFile::exists(result->url.toLocalFile()));
}

TEST_F(VoiceRecorderTest, SilenceGivesSixtyZeroBars)
{
    VoiceRecorder recorder(environment(GStreamerAudioRecorder::factory(QString::fromLatin1(silence))));
    runTask(recorder.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.elapsedMs() >= 300; }, 5000));
    const std::optional<RecordingResult> result = recorder.stop();
    ASSERT_TRUE(result);
    // Silence has no peak to scale against, so the bars must come out as zeros instead of a
    // division by zero. The length stays 60.
    EXPECT_EQ(result->waveform, QByteArray(60, '\0'));
    QFile::remove(result->url.toLocalFile());
}

// Covers both states in which cancel() has a file to delete: still recording, and stopped with a
// stored result. Using one recorder for both also shows that it can start again after a cancel.
TEST_F(VoiceRecorderTest, CancelDeletesTheRunningOrTheStoppedRecording)
{
    VoiceRecorder recorder(environment(GStreamerAudioRecorder::factory(QString::fromLatin1(tone))));
    runTask(recorder.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.elapsedMs() >= 200; }, 5000));
    // The file is already on disk while recording runs, which is why cancel() has something to
    // delete.
    EXPECT_EQ(recordings().size(), 1);
    recorder.cancel();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.elapsedMs(), 0);
    EXPECT_FALSE(recorder.recordingResult());
    EXPECT_TRUE(recordings().isEmpty());

    runTask(recorder.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.elapsedMs() >= 200; }, 5000));
    const auto result = recorder.stop();
    ASSERT_TRUE(result);
    EXPECT_TRUE(QFile::exists(result->url.toLocalFile()));
    recorder.cancel();
    EXPECT_FALSE(QFile::exists(result->url.toLocalFile()));
    EXPECT_FALSE(recorder.recordingResult());
}

TEST_F(VoiceRecorderTest, ASecondStartIsRefusedWithoutDisturbingTheFirst)
{
    VoiceRecorder recorder(environment(fakes()));
    // While the first start is still pending.
    QCoro::Task<void> first = recorder.start();
    // A QCoro task runs up to its first suspension when called, so the starting state must be set
    // before start() first awaits. A second call in the same event loop turn can then see it.
    EXPECT_TRUE(recorder.isStarting());
    try {
        runTask(recorder.start());
        ADD_FAILURE() << "a second start went through";
    } catch (const VoiceRecorder::RecordingError& e) {
        EXPECT_EQ(e.kind(), VoiceRecorder::RecordingError::Kind::alreadyRecording);
        EXPECT_EQ(e.description(), QStringLiteral("已有录音正在进行。"));
    }
    // The refused call must not have spoiled the pending one, so the first task is now run to its
    // end and has to succeed.
    runTask(std::move(first));
    EXPECT_TRUE(recorder.isRecording());
    // And while recording.
    try {
        runTask(recorder.start());
        ADD_FAILURE() << "a start while recording went through";
    } catch (const VoiceRecorder::RecordingError& e) {
        EXPECT_EQ(e.kind(), VoiceRecorder::RecordingError::Kind::alreadyRecording);
    }
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(lastFake->recording);
    // One file shows that the refused starts neither made a second one nor deleted the first.
    EXPECT_EQ(recordings().size(), 1);
    recorder.cancel();
}

TEST_F(VoiceRecorderTest, RefusedMicrophoneShowsTheAlertOnceAtATimeAndMakesNoFile)
{
    VoiceRecorder::Environment e = environment(fakes());
    e.requestMicrophoneAccess = []() -> QCoro::Task<bool> {
        // Even a zero sleep suspends, so the refusal arrives through the event loop and not inside
        // the call to start().
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return false;
    };
    VoiceRecorder recorder(std::move(e));
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            runTask(recorder.start());
            ADD_FAILURE() << "recording started without the microphone";
        } catch (const VoiceRecorder::RecordingError& error) {
            EXPECT_EQ(error.kind(), VoiceRecorder::RecordingError::Kind::permissionDenied);
            EXPECT_EQ(error.description(), QStringLiteral("没有麦克风权限，请在系统设置中允许 Tessarin 使用麦克风。"));
        }
        EXPECT_FALSE(recorder.isStarting());
    }
    EXPECT_EQ(alertsShown, 1); // the first alert was still open
    EXPECT_TRUE(recorder.permissionAlertIsVisible());
    // Runs the callback the recorder passed to the alert. Until then further refusals throw
    // without showing another; afterwards the next refusal shows one again and the count goes to
    // 2.
    closeAlert();
    EXPECT_THROW(runTask(recorder.start()), VoiceRecorder::RecordingError);
    EXPECT_EQ(alertsShown, 2);
    // The factory never ran: permission is settled before a platform recorder or a file is made.
    EXPECT_FALSE(lastFake);
    EXPECT_TRUE(recordings().isEmpty());
}

TEST_F(VoiceRecorderTest, CancelOrStopDuringThePermissionRequestEndsTheStartAsCancelled)
{
    // Each way out gets a new recorder. The request would be granted in the end, so only the
    // cancel or the stop can keep the recording from starting.
    for (const bool viaStop : {false, true}) {
        VoiceRecorder::Environment e = environment(fakes());
        e.requestMicrophoneAccess = []() -> QCoro::Task<bool> {
            // Long enough for the request to be still pending when cancel() or stop() is called
            // right after start().
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            co_return true;
        };
        VoiceRecorder recorder(std::move(e));
        QCoro::Task<void> starting = recorder.start();
        EXPECT_TRUE(recorder.isStarting());
        // With no recording yet there is no result to return, so stop() gives an empty optional
        // and acts as a cancel.
        if (viaStop)
            EXPECT_FALSE(recorder.stop());
        else
            recorder.cancel();
        // The state clears at once, before the suspended start wakes up. That start must then
        // notice the cancel and throw TaskCancelledError, not a RecordingError that would be shown
        // as a failure.
        EXPECT_FALSE(recorder.isStarting());
        EXPECT_THROW(runTask(std::move(starting)), TaskCancelledError);
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_FALSE(recorder.isStarting());
        EXPECT_FALSE(lastFake);
        EXPECT_TRUE(recordings().isEmpty());
    }
}

TEST_F(VoiceRecorderTest, PlatformFailuresLeaveNoFile)
{
    struct Case {
        const char* name;
        std::function<void(FakeAudioRecorder&)> setUp;
        bool throwsOnCreation;
    };
    const Case cases[] = {
        {"cannot prepare", [](FakeAudioRecorder& f) { f.prepares = false; }, false},
        {"cannot begin", [](FakeAudioRecorder& f) { f.begins = false; }, false},
        {"cannot be made", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioFileRecorder::Factory factory = fakes(c.setUp);
        // An empty setUp only means an untouched fake, so the case that fails on creation needs a
        // factory of its own.
        if (c.throwsOnCreation)
            factory = [](const QString& path, const AudioRecordingSettings&) -> std::shared_ptr<AudioFileRecorder> {
                // Leaves a file behind before throwing, so the empty folder checked below proves
                // that the recorder cleans up after a failed creation too.
                QFile(path).open(QIODevice::WriteOnly);
                throw AudioFileRecorder::CreationError(QStringLiteral("no element \"avenc_aac\""));
            };
        VoiceRecorder recorder(environment(factory));
        try {
            runTask(recorder.start());
            ADD_FAILURE() << "started";
        } catch (const VoiceRecorder::RecordingError& e) {
            // The two handlers keep the paths apart: a fake that will not prepare or begin becomes
            // unableToStart, while a CreationError reaches the caller unchanged with its own text.
            EXPECT_FALSE(c.throwsOnCreation);
            EXPECT_EQ(e.kind(), VoiceRecorder::RecordingError::Kind::unableToStart);
            EXPECT_EQ(e.description(), QStringLiteral("无法开始录音，请检查麦克风是否可用。"));
            // A recorder that failed to prepare or begin must still be stopped.
            EXPECT_GE(lastFake->stops, 1);
        } catch (const AudioFileRecorder::CreationError& e) {
            EXPECT_TRUE(c.throwsOnCreation);
            EXPECT_EQ(e.description(), QStringLiteral("no element \"avenc_aac\""));
        }
        EXPECT_FALSE(recorder.isStarting());
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_TRUE(recordings().isEmpty());
    }
}

TEST_F(VoiceRecorderTest, StopsByItselfAtOneMinuteAndKeepsTheResult)
{
    VoiceRecorder recorder(environment(fakes([](FakeAudioRecorder& f) { f.power = -6; })));
    runTask(recorder.start());
    lastFake->time = 30.0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.elapsedMs() == 30000; }, 2000));
    // Power is in decibels of amplitude, so -6 gives 10^(-6/20), about 0.501.
    EXPECT_NEAR(recorder.level(), std::pow(10.0, -6 / 20.0), 1e-9);
    lastFake->time = 60.4; // past the end before the next reading
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.isRecording(); }, 2000));
    ASSERT_TRUE(recorder.recordingResult());
    // The reading was 60.4 s, but the stored length is capped at the limit of 60000 ms.
    EXPECT_EQ(recorder.recordingResult()->durationMs, 60000);
    EXPECT_EQ(recorder.elapsedMs(), 60000);
    // Every reading had the same power, so each bar equals the peak and gets 255, although the
    // level was only about half.
    EXPECT_EQ(recorder.recordingResult()->waveform, QByteArray(60, char(255)));
    EXPECT_EQ(recorder.stop(), recorder.recordingResult());
    const QString path = recorder.recordingResult()->url.toLocalFile();
    EXPECT_TRUE(QFile::exists(path));
    recorder.cancel();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(VoiceRecorderRules, LevelFromPower)
{
    // The level is 10^(power / 20) held between 0 and 1: -20 dB gives 0.1 and 6 dB is cut to 1.
    // From -60 dB down, and for NaN, it is 0.
    const std::pair<double, double> cases[] = {
        {-60, 0}, {-61, 0}, {-std::numeric_limits<double>::infinity(), 0}, {std::nan(""), 0},
        {0, 1},   {6, 1},   {-20, 0.1},
    };
    for (const auto& [power, level] : cases)
        EXPECT_NEAR(VoiceRecorder::levelFromPower(power), level, 1e-12) << power;
    // The floor cuts off without rescaling: just above it the level is about 0.001, not 0.
    EXPECT_GT(VoiceRecorder::levelFromPower(-59.9), 0);
}

TEST(VoiceRecorderRules, ElapsedTimeIsRoundedAndCappedAtOneMinute)
{
    // Seconds are rounded to the nearest millisecond, then held between 0 and 60000: 0.0005 s
    // gives 1, 1.2344 s gives 1234 and 59.9996 s gives 60000.
    const std::pair<double, int> cases[] = {{-1, 0}, {0, 0}, {0.0005, 1}, {1.2344, 1234}, {59.9996, 60000}, {75, 60000}};
    for (const auto& [seconds, ms] : cases)
        EXPECT_EQ(VoiceRecorder::elapsedFromSeconds(seconds), ms) << seconds;
}

TEST(VoiceRecorderRules, WaveformTakesTheLoudestSampleOfEachSlotAgainstThePeak)
{
    EXPECT_EQ(VoiceRecorder::waveform({}), QByteArray(60, '\0'));
    EXPECT_EQ(VoiceRecorder::waveform({0, 0, 0}), QByteArray(60, '\0'));
    // A lone sample is its own peak and fills all the bars: 0.3 / 0.3 * 255 = 255.
    EXPECT_EQ(VoiceRecorder::waveform({0.3}), QByteArray(60, char(255)));

    std::vector<double> ramp;
    // With 120 samples each bar covers two, and in a rising ramp the second is the louder, so bar
    // i takes sample 2i + 1. Dividing by the peak removes the factor 0.5: bar 0 is 1 / 119 * 255,
    // rounded to 2, and bar 59 is 255.
    for (int i = 0; i < 120; ++i)
        ramp.push_back(i / 119.0 * 0.5);
    const QByteArray bars = VoiceRecorder::waveform(ramp);
    ASSERT_EQ(bars.size(), 60);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(quint8(bars[i]), quint8(std::lround((2 * i + 1) / 119.0 * 255))) << i;

    // Fewer samples than bars: neighbours repeat a sample.
    const QByteArray few = VoiceRecorder::waveform({0.5, 1.0});
    // 0.5 / 1.0 * 255 = 127.5, which rounds to 128. Two samples share 60 bars, so the change comes
    // at bar 30.
    EXPECT_EQ(quint8(few[0]), 128);
    EXPECT_EQ(quint8(few[29]), 128);
    EXPECT_EQ(quint8(few[30]), 255);
}

} // namespace
