#include "Tessarin/Design/NativeVideoPlayer.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/SampleVideo.h"
#include "tests/support/TempFolder.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

// The bar seeks however its knob is moved: a click where the viewer wants to be, or a key. The
// slider alone moved its knob a step and snapped back at the next position report.
TEST(NativeVideoPlayerTest, AClickOnTheBarOrAKeySeeksThere)
{
    TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("clip.webm"));
    writeSampleVideo(path);
    QMediaPlayer player;
    player.setAudioOutput(new QAudioOutput(&player));
    player.setSource(QUrl::fromLocalFile(path));
    ASSERT_TRUE(waitUntil([&] { return player.mediaStatus() == QMediaPlayer::LoadedMedia && player.duration() > 0; }));
    NativeVideoPlayer view;
    view.resize(480, 320);
    view.setPlayer(&player);
    view.show();
    QSlider* bar = view.positionSlider();
    ASSERT_EQ(bar->maximum(), int(player.duration()));

    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    const qint64 wanted = player.duration() * 3 / 4;
    EXPECT_TRUE(waitUntil([&] { return std::abs(player.position() - wanted) < player.duration() / 5; }))
        << player.position() << " of " << player.duration();

    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Home);
    EXPECT_TRUE(waitUntil([&] { return player.position() < player.duration() / 5; })) << player.position();
}

} // namespace
} // namespace tessarin::test
