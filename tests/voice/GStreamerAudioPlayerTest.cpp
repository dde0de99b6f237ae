/*
 * Tests the GStreamer player against real files, with no sound hardware involved. Clips come from
 * the recorder fed by a generated tone, or from pipelines that write a given format. Playback goes
 * to a silent sink that still follows the clock, so the tests wait for positions and for the end
 * in real time.
 */
#include "tests/support/RunTask.h"
#include "tests/support/SampleVideo.h"
#include "tests/support/TempFolder.h"
#include "Tessarin/Voice/GStreamerAudioPlayer.h"
#include "Tessarin/Voice/GStreamerAudioRecorder.h"
#include "Tessarin/Voice/VoiceRecorder.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

// `sync=true` makes the sink consume buffers at playback speed; without it a clip would be over
// almost at once and positions could not be observed.
constexpr char silentSink[] = "fakesink sync=true";

// A short clip recorded the way voice messages are.
QString recordClip(const tessarin::test::TempFolder& folder, int milliseconds)
{
    VoiceRecorder::Environment e;
    e.folder = folder.filePath(QStringLiteral("voice"));
    // A live source produces sound in real time, so the elapsed time matches the length of the
    // clip.
    e.makeRecorder = GStreamerAudioRecorder::factory(QStringLiteral("audiotestsrc is-live=true wave=sine"));
    VoiceRecorder recorder(std::move(e));
    tessarin::test::runTask(recorder.start());
    // Keeps the event loop running while it polls. On a timeout the result is an empty path, which
    // the caller asserts against.
    if (!QTest::qWaitFor([&] { return recorder.elapsedMs() >= milliseconds; }, 5000))
        return {};
    const std::optional<RecordingResult> result = recorder.stop();
    // `stop` only hands back a result; the file is used after `finished` has completed.
    return result ? tessarin::test::runTask(recorder.finished(*result)).url.toLocalFile() : QString();
}

TEST(GStreamerAudioPlayer, PlaysPausesResumesAndEndsARecordedClip)
{
    tessarin::test::TempFolder folder;
    const QString clip = recordClip(folder, 700);
    ASSERT_FALSE(clip.isEmpty());
    GStreamerAudioPlayer player(clip, QString::fromLatin1(silentSink));
    ASSERT_TRUE(player.prepareToPlay());
    // The tolerance is wide because recording stops at some point after 700 ms, not exactly on it.
    EXPECT_NEAR(player.duration(), 0.7, 0.25);
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.currentTime() > 0.2; }, 3000));
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    const double paused = player.currentTime();
    QTest::qWait(150);
    EXPECT_NEAR(player.currentTime(), paused, 0.05); // a pause holds its place
    // Preparing again in mid-clip must neither fail nor prevent resuming.
    ASSERT_TRUE(player.prepareToPlay());
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.isPlaying(); }, 3000)); // the end
    // At its end the player stays at the last position, so it is rewound below before playing
    // again.
    EXPECT_NEAR(player.currentTime(), player.duration(), 0.1);
    player.setCurrentTime(0);
    EXPECT_LT(player.currentTime(), 0.1);
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(player.isPlaying());
    player.stop();
}

TEST(GStreamerAudioPlayer, AMissingFileCannotBeOpenedAndTextIsNotAudio)
{
    // The two failures surface at different points: a missing file throws from the constructor,
    // while unreadable content is only noticed by `prepareToPlay`.
    tessarin::test::TempFolder folder;
    EXPECT_THROW(GStreamerAudioPlayer(folder.filePath(QStringLiteral("gone.m4a")), QString::fromLatin1(silentSink)),
                 AudioFilePlayer::OpenError);
    QFile text(folder.filePath(QStringLiteral("note.m4a")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a sound at all, only words");
    // Closing flushes the text to disk before the player opens the file.
    text.close();
    GStreamerAudioPlayer player(text.fileName(), QString::fromLatin1(silentSink));
    EXPECT_FALSE(player.prepareToPlay());
}

// A peer's clip reaches no decoder but AAC's: other formats, even ones a decoder is installed
// for, and garbage behind an MPEG-4 head do not prepare, and say so without a long wait.
TEST(GStreamerAudioPlayer, OnlyAACInMPEG4Prepares)
{
    tessarin::test::TempFolder folder;
    struct Case {
        const char* name;
        QByteArray pipeline; // empty: `bytes` as they are
        QByteArray bytes;
        bool prepares;
    };
    // The buffer count makes the source end by itself, so the file can be completed.
    const QByteArray tone = "audiotestsrc num-buffers=20 ! audioconvert";
    // The MPEG-4 head needs its explicit length of 12 because it begins with zero bytes. Its
    // literal is split after `\x18`, as the `f` that follows would be read as another hex digit.
    const Case cases[] = {
        {"AAC in MPEG-4", tone + " ! avenc_aac ! aacparse ! mp4mux", {}, true},
        {"WAV", tone + " ! wavenc", {}, false},
        {"Opus in Ogg", tone + " ! audioresample ! opusenc ! oggmux", {}, false},
        {"MP3 in MPEG-4", tone + " ! lamemp3enc ! mpegaudioparse ! mp4mux", {}, false},
        {"an MPEG-4 head and garbage", {}, QByteArray("\0\0\0\x18" "ftypM4A ", 12) + QByteArray(4096, '\x51'), false},
        {"garbage", {}, QByteArray(4096, '\x51'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets the same extension, so the name cannot reveal the format.
        const QString path = folder.filePath(QStringLiteral("%1.m4a").arg(QString::fromLatin1(c.name)));
        tessarin::test::writeMediaCase(path, c.pipeline, c.bytes);
        GStreamerAudioPlayer player(path, QString::fromLatin1(silentSink));
        EXPECT_EQ(player.prepareToPlay(), c.prepares);
        // A player that did not prepare must also refuse to play.
        EXPECT_EQ(player.play(), c.prepares);
        player.stop();
    }
}

} // namespace
