#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "Tessarin/Voice/GStreamerAudioPlayer.h"
#include "Tessarin/Voice/GStreamerAudioRecorder.h"
#include "Tessarin/Voice/VoiceRecorder.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

constexpr char silentSink[] = "fakesink sync=true";

// A short clip recorded the way voice messages are.
QString recordClip(const tessarin::test::TempFolder& folder, int milliseconds)
{
    VoiceRecorder::Environment e;
    e.folder = folder.filePath(QStringLiteral("voice"));
    e.makeRecorder = GStreamerAudioRecorder::factory(QStringLiteral("audiotestsrc is-live=true wave=sine"));
    VoiceRecorder recorder(std::move(e));
    tessarin::test::runTask(recorder.start());
    if (!QTest::qWaitFor([&] { return recorder.elapsedMs() >= milliseconds; }, 5000))
        return {};
    const std::optional<RecordingResult> result = recorder.stop();
    return result ? tessarin::test::runTask(recorder.finished(*result)).url.toLocalFile() : QString();
}

TEST(GStreamerAudioPlayer, PlaysPausesResumesAndEndsARecordedClip)
{
    tessarin::test::TempFolder folder;
    const QString clip = recordClip(folder, 700);
    ASSERT_FALSE(clip.isEmpty());
    GStreamerAudioPlayer player(clip, QString::fromLatin1(silentSink));
    ASSERT_TRUE(player.prepareToPlay());
    EXPECT_NEAR(player.duration(), 0.7, 0.25);
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.currentTime() > 0.2; }, 3000));
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    const double paused = player.currentTime();
    QTest::qWait(150);
    EXPECT_NEAR(player.currentTime(), paused, 0.05); // a pause holds its place
    ASSERT_TRUE(player.prepareToPlay());
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.isPlaying(); }, 3000)); // the end
    EXPECT_NEAR(player.currentTime(), player.duration(), 0.1);
    player.setCurrentTime(0);
    EXPECT_LT(player.currentTime(), 0.1);
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(player.isPlaying());
    player.stop();
}

TEST(GStreamerAudioPlayer, AMissingFileCannotBeOpenedAndTextIsNotAudio)
{
    tessarin::test::TempFolder folder;
    EXPECT_THROW(GStreamerAudioPlayer(folder.filePath(QStringLiteral("gone.m4a")), QString::fromLatin1(silentSink)),
                 AudioFilePlayer::OpenError);
    QFile text(folder.filePath(QStringLiteral("note.m4a")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a sound at all, only words");
    text.close();
    GStreamerAudioPlayer player(text.fileName(), QString::fromLatin1(silentSink));
    EXPECT_FALSE(player.prepareToPlay());
}

} // namespace
