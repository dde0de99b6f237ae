#include "Tessarin/Chat/Bubbles/VoiceBubble.h"
#include "Tessarin/Chat/Bubbles/VoicePlayback.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Voice/VoiceTranscriptionView.h"
#include "tests/support/SwitchedScreens.h"
#include "tests/support/TempFolder.h"
#include "tests/voice/FakeAudioPlayer.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <limits>

namespace tessarin::test {
namespace {

class VoiceBubbleTest : public ::testing::Test {
protected:
    VoiceBubble::Inputs inputs(bool withFile = true)
    {
        VoiceBubble::Inputs in;
        in.durationMs = 4000;
        in.waveform = QByteArray(60, char(128));
        if (withFile)
            in.localURL = QUrl::fromLocalFile(folder.filePath(QStringLiteral("clip.m4a")));
        in.isUnread = true;
        in.onNeedsDownload = [this] { ++downloads; };
        in.onViewed = [this] { ++views; };
        in.preferences = &preferences;
        in.makePlayer = [this](const QString& path) -> std::unique_ptr<AudioFilePlayer> {
            ++opens;
            if (openFails)
                throw AudioFilePlayer::OpenError(QStringLiteral("没有那个文件"));
            openedPath = path;
            return std::make_unique<FakeAudioPlayer>(script);
        };
        return in;
    }
    std::unique_ptr<VoiceBubble> show(VoiceBubble::Inputs in)
    {
        auto bubble = std::make_unique<VoiceBubble>(std::move(in));
        bubble->resize(bubble->sizeForWidth(400));
        bubble->show();
        return bubble;
    }
    // A press that makes the player: it is made and prepared off the main thread, so the press
    // ends once it plays or its failure shows.
    void pressToOpen(VoiceBubble& bubble)
    {
        bubble.press();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bubble.isPlaying() || bubble.playbackAlert(); }, 3000));
    }
    // One progress reading passes.
    void tick(VoiceBubble& bubble)
    {
        const double before = bubble.progress();
        const bool playing = bubble.isPlaying();
        (void)QTest::qWaitFor([&] { return bubble.progress() != before || bubble.isPlaying() != playing; }, 300);
    }

    TempFolder folder;
    QSettings settings{folder.filePath(QStringLiteral("d.ini")), QSettings::IniFormat};
    AppPreferences preferences{&settings, std::nullopt};
    std::shared_ptr<FakeAudioPlayer::Script> script = std::make_shared<FakeAudioPlayer::Script>();
    int downloads = 0, views = 0, opens = 0;
    bool openFails = false;
    QString openedPath;
};

TEST_F(VoiceBubbleTest, WidthAndSecondsFollowTheLength)
{
    const std::pair<qint64, double> widths[] = {{0, 72}, {999, 72}, {1000, 72}, {30500, 135}, {60000, 198}, {600000, 198}};
    for (const auto& [ms, width] : widths)
        EXPECT_NEAR(VoiceBubble::barWidth(ms), width, 1e-9) << ms;
    const std::pair<qint64, qint64> seconds[] = {{0, 0}, {1, 1}, {1000, 1}, {1001, 2}, {59999, 60}, {-20, 0}};
    for (const auto& [ms, s] : seconds)
        EXPECT_EQ(VoiceBubble::seconds(ms), s) << ms;
    // A peer's length at the top of the range; worked out by the compiler, which refuses an
    // overflow on the way.
    constexpr qint64 longest = VoiceBubble::seconds(std::numeric_limits<qint64>::max());
    EXPECT_EQ(longest, std::numeric_limits<qint64>::max() / 1000 + 1);
}

// A peer states the length: the description says the seconds the bar shows, without the
// separators a locale puts into long numbers.
TEST_F(VoiceBubbleTest, TheDescriptionSaysTheSecondsTheBarShows)
{
    const QLocale before;
    const std::pair<qint64, const char*> lengths[] = {
        // A sender's claim past the longest recording is bounded until the clip is decoded.
        {-5000, "0"}, {4000, "4"}, {10'800'000, "60"}, {std::numeric_limits<qint64>::max(), "60"}};
    for (const char* language : {"zh_CN", "en_US"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        for (const auto& [ms, seconds] : lengths) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(ms));
            VoiceBubble::Inputs in = inputs(false);
            in.durationMs = ms;
            in.isUnread = false;
            auto bubble = show(std::move(in));
            EXPECT_EQ(bubble->spokenDescription().toStdString(),
                      QStringLiteral("语音 %1 秒，尚未下载，点击下载").arg(QString::fromLatin1(seconds)).toStdString());
        }
    }
    QLocale::setDefault(before);
}

// What the sender claims (2147483647 s) gives way to what the player decoded once it played.
TEST_F(VoiceBubbleTest, APlayedClipShowsItsDecodedLength)
{
    VoiceBubble::Inputs in = inputs();
    in.durationMs = 2'147'483'647'000;
    in.isUnread = false;
    auto bubble = show(std::move(in));
    EXPECT_EQ(bubble->spokenDescription(), QStringLiteral("语音 60 秒，未播放，点击播放"));
    pressToOpen(*bubble);
    EXPECT_EQ(bubble->spokenDescription(), QStringLiteral("语音 4 秒，正在播放，点击暂停"));
}

TEST_F(VoiceBubbleTest, APressWithoutTheFileDownloadsAndTheArrivalLeavesItStopped)
{
    auto bubble = show(inputs(false));
    EXPECT_EQ(bubble->spokenDescription(), QStringLiteral("语音 4 秒，尚未下载，点击下载，未读"));
    bubble->press();
    bubble->press();
    EXPECT_EQ(downloads, 2); // once per press: the second is the retry
    EXPECT_TRUE(bubble->isDownloading());
    EXPECT_EQ(bubble->spokenDescription(), QStringLiteral("语音 4 秒，正在下载，点击可重试下载，未读"));
    EXPECT_EQ(bubble->toolTip(), bubble->spokenDescription());
    bubble->setLocalURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("clip.m4a"))));
    EXPECT_FALSE(bubble->isDownloading());
    EXPECT_FALSE(bubble->isPlaying());
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(bubble->spokenDescription(), QStringLiteral("语音 4 秒，未播放，点击播放，未读"));
}

TEST_F(VoiceBubbleTest, PlaysPausesResumesAndReplaysFromTheStart)
{
    auto bubble = show(inputs());
    EXPECT_TRUE(bubble->showsUnreadDot());
    pressToOpen(*bubble);
    EXPECT_TRUE(bubble->isPlaying());
    EXPECT_EQ(openedPath, folder.filePath(QStringLiteral("clip.m4a")));
    EXPECT_FALSE(bubble->showsUnreadDot());
    EXPECT_EQ(bubble->spokenDescription(), QStringLiteral("语音 4 秒，正在播放，点击暂停"));
    script->time = 1;
    tick(*bubble);
    EXPECT_DOUBLE_EQ(bubble->progress(), 0.25);

    bubble->press();
    EXPECT_FALSE(bubble->isPlaying());
    EXPECT_EQ(script->pauses, 1);
    EXPECT_EQ(bubble->spokenDescription(), QStringLiteral("语音 4 秒，已暂停，点击继续播放"));
    bubble->press(); // resumes where it stopped: the same player, no rewind
    EXPECT_TRUE(bubble->isPlaying());
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(script->rewinds, 0);
    EXPECT_EQ(views, 2);

    script->time = 4;
    script->playing = false; // the end of the clip
    tick(*bubble);
    EXPECT_FALSE(bubble->isPlaying());
    EXPECT_EQ(bubble->progress(), 1);
    EXPECT_EQ(bubble->spokenDescription(), QStringLiteral("语音 4 秒，已播放，点击重新播放"));
    bubble->press();
    EXPECT_EQ(script->rewinds, 1);
    EXPECT_EQ(script->time, 0);
    EXPECT_TRUE(bubble->isPlaying());
}

// Making and preparing the player can take the media library seconds: the press returns at once,
// a second press meanwhile makes no second player, and the clip plays once it is ready.
TEST_F(VoiceBubbleTest, ThePlayerIsMadeOffTheMainThread)
{
    std::promise<void> gate;
    std::shared_future<void> released = gate.get_future().share();
    std::atomic<int> made = 0;
    VoiceBubble::Inputs in = inputs();
    in.makePlayer = [this, released, &made](const QString&) -> std::unique_ptr<AudioFilePlayer> {
        released.wait();
        ++made;
        return std::make_unique<FakeAudioPlayer>(script);
    };
    auto bubble = show(in);
    bubble->press();
    bubble->press();
    EXPECT_FALSE(bubble->isPlaying());
    gate.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bubble->isPlaying(); }, 3000));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(views, 1);
}

// The voice messages of one page play one at a time: starting one pauses the one that plays,
// where it was, and its bubble shows it paused; the paused one resumes from there.
TEST_F(VoiceBubbleTest, StartingOneVoiceMessagePausesTheOneThatPlays)
{
    auto playback = std::make_shared<VoicePlayback>();
    auto scriptA = std::make_shared<FakeAudioPlayer::Script>();
    auto scriptB = std::make_shared<FakeAudioPlayer::Script>();
    auto clip = [&](std::shared_ptr<FakeAudioPlayer::Script> played) {
        VoiceBubble::Inputs in = inputs();
        in.makePlayer = [played](const QString&) -> std::unique_ptr<AudioFilePlayer> {
            return std::make_unique<FakeAudioPlayer>(played);
        };
        in.playback = playback;
        return show(std::move(in));
    };
    auto a = clip(scriptA);
    auto b = clip(scriptB);
    pressToOpen(*a);
    scriptA->time = 1;
    tick(*a);
    pressToOpen(*b);
    EXPECT_TRUE(b->isPlaying());
    EXPECT_TRUE(scriptB->playing);
    EXPECT_FALSE(scriptA->playing);
    EXPECT_EQ(scriptA->pauses, 1);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_DOUBLE_EQ(a->progress(), 0.25);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->spokenDescription() == QStringLiteral("语音 4 秒，已暂停，点击继续播放"); }, 1000));

    a->press(); // back to the first: it goes on from where it was, and the second pauses
    EXPECT_TRUE(a->isPlaying());
    EXPECT_EQ(scriptA->rewinds, 0);
    EXPECT_FALSE(scriptB->playing);
    EXPECT_FALSE(b->isPlaying());

    // Without a page to share, a bubble plays alone and holds no other back.
    VoiceBubble::Inputs alone = inputs();
    auto scriptC = std::make_shared<FakeAudioPlayer::Script>();
    alone.makePlayer = [scriptC](const QString&) -> std::unique_ptr<AudioFilePlayer> {
        return std::make_unique<FakeAudioPlayer>(scriptC);
    };
    auto c = show(std::move(alone));
    pressToOpen(*c);
    EXPECT_TRUE(c->isPlaying());
    EXPECT_TRUE(a->isPlaying());
}

// A clip pressed while another's player is still being made is the one that plays: the earlier
// one, once ready, started and paused the later one.
TEST_F(VoiceBubbleTest, TheLastPressWinsOverAClipStillBeingOpened)
{
    // The held clip keeps one pool thread while the other opens on a second: on one core the pool
    // has a single thread, and the test waited for ever.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(threads, 2));
    const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
    auto playback = std::make_shared<VoicePlayback>();
    std::promise<void> gate;
    std::shared_future<void> released = gate.get_future().share();
    auto slow = std::make_shared<FakeAudioPlayer::Script>();
    auto quick = std::make_shared<FakeAudioPlayer::Script>();
    auto slowState = std::make_shared<VoiceBubbleState>();
    auto clip = [&](std::shared_ptr<FakeAudioPlayer::Script> played, bool gated) {
        VoiceBubble::Inputs in = inputs();
        if (gated)
            in.state = slowState;
        in.makePlayer = [played, gated, released](const QString&) -> std::unique_ptr<AudioFilePlayer> {
            if (gated)
                released.wait();
            return std::make_unique<FakeAudioPlayer>(played);
        };
        in.playback = playback;
        return show(std::move(in));
    };
    auto a = clip(slow, true);
    auto b = clip(quick, false);
    a->press();
    pressToOpen(*b);
    ASSERT_TRUE(b->isPlaying());
    gate.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slowState->player != nullptr; }, 3000));
    EXPECT_TRUE(b->isPlaying());
    EXPECT_TRUE(quick->playing);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_FALSE(slow->playing);

    pressToOpen(*a); // ready now: a press plays it at once and pauses the other
    EXPECT_TRUE(a->isPlaying());
    EXPECT_FALSE(b->isPlaying());
}

TEST_F(VoiceBubbleTest, PlaybackFailuresAreAnAlertAndKeepItUnread)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString text;
    };
    const Case cases[] = {
        {"cannot open", [this] { openFails = true; }, QStringLiteral("无法打开语音文件：没有那个文件")},
        {"cannot play", [this] { script->plays = false; }, QStringLiteral("音频无法播放，请检查本地语音文件后重试。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openFails = false;
        script->plays = true;
        views = 0;
        c.arrange();
        auto bubble = show(inputs());
        pressToOpen(*bubble);
        ASSERT_TRUE(bubble->playbackAlert());
        EXPECT_EQ(bubble->playbackAlert()->windowTitle(), QStringLiteral("无法播放语音"));
        EXPECT_EQ(bubble->playbackAlert()->text(), c.text);
        EXPECT_FALSE(bubble->isPlaying());
        EXPECT_TRUE(bubble->showsUnreadDot());
        EXPECT_EQ(views, 0);
        bubble->playbackAlert()->buttons().first()->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(bubble->playbackError());
        // The next press tries again.
        const int before = opens;
        openFails = false;
        script->plays = true;
        pressToOpen(*bubble);
        EXPECT_TRUE(bubble->isPlaying());
        EXPECT_LE(opens, before + 1);
    }
}

TEST_F(VoiceBubbleTest, TheTranscriptFollowsThePreferenceAndTheMenu)
{
    preferences.update([](AppPreferenceValues& v) { v.transcribeVoiceMessages = true; });
    auto received = show(inputs());
    ASSERT_TRUE(received->transcriptView());
    EXPECT_EQ(received->transcriptMenuTitle(), QStringLiteral("隐藏文字"));
    // No recogniser on this desktop: the panel says so, with a retry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received->transcriptView()->error().has_value(); }, 2000));
    EXPECT_EQ(*received->transcriptView()->error(), QStringLiteral("当前语音识别语言不可用。"));
    received->toggleTranscript();
    EXPECT_FALSE(received->transcriptView());
    EXPECT_EQ(received->transcriptMenuTitle(), QStringLiteral("转文字"));
    received->toggleTranscript();
    EXPECT_TRUE(received->transcriptView());

    VoiceBubble::Inputs sent = inputs();
    sent.outgoing = true;
    auto outgoing = show(std::move(sent));
    EXPECT_FALSE(outgoing->transcriptView());
    EXPECT_EQ(outgoing->transcriptMenuTitle(), QStringLiteral("转文字"));

    // Asked for without the file: the download first, the transcript once it is there.
    preferences.update([](AppPreferenceValues& v) { v.transcribeVoiceMessages = false; });
    EXPECT_FALSE(received->transcriptView() == nullptr); // asked for by hand, it stays
    auto pending = show(inputs(false));
    QMenu* menu = pending->makeContextMenu();
    ASSERT_EQ(menu->actions().first()->text(), QStringLiteral("转文字"));
    menu->actions().first()->trigger();
    EXPECT_EQ(downloads, 1);
    EXPECT_FALSE(pending->isDownloading());
    EXPECT_FALSE(pending->transcriptView());
    pending->setLocalURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("clip.m4a"))));
    EXPECT_TRUE(pending->transcriptView());
    delete menu;
}

// Bubbles on screen while the appearance switches look like bubbles made after it: the bar, the
// waveform, the unread dot, a download's notice and the transcript panel with its reason and "重试".
TEST_F(VoiceBubbleTest, BubblesShownDuringASwitchLookLikeOnesMadeAfterIt)
{
    preferences.update([](AppPreferenceValues& v) { v.transcribeVoiceMessages = true; });
    const test::ScreenMakers screens{{"received, sent and failed", [this] {
        auto host = std::make_unique<QWidget>();
        host->setAutoFillBackground(true);
        host->resize(420, 260);
        int top = 8;
        const auto add = [&](VoiceBubble::Inputs in) {
            auto* bubble = new VoiceBubble(std::move(in), host.get());
            bubble->setGeometry(8, top, 400, bubble->sizeForWidth(400).height());
            QObject::connect(bubble, &VoiceBubble::sizeChanged, bubble,
                    [bubble] { bubble->resize(400, bubble->sizeForWidth(400).height()); });
            top += 80;
            return bubble;
        };
        VoiceBubble* received = add(inputs());
        VoiceBubble::Inputs sent = inputs();
        sent.outgoing = true;
        sent.durationMs = 60000;
        add(std::move(sent));
        VoiceBubble::Inputs failed = inputs(false);
        failed.downloadNotice = QStringLiteral("下载失败：连接中断");
        add(std::move(failed));
        host->show();
        (void)QTest::qWaitFor([&] { return received->transcriptView() && !received->transcriptView()->working(); }, 2000);
        return host;
    }}};
    test::compareSwitchedWithMade(screens, [](QWidget& switched, QWidget& made) {
        EXPECT_EQ(switched.grab().toImage(), made.grab().toImage());
    });
}

TEST_F(VoiceBubbleTest, AFailedDownloadShowsItsNoticeAndAPressRetries)
{
    VoiceBubble::Inputs in = inputs(false);
    in.downloadNotice = QStringLiteral("下载失败：连接中断");
    auto bubble = show(std::move(in));
    EXPECT_EQ(bubble->sizeForWidth(400).height(), VoiceBubble::barHeight + 18);
    bubble->press();
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(bubble->isDownloading());
    // The message actions follow the transcript entry.
    VoiceBubble::Inputs withActions = inputs();
    int copied = 0;
    withActions.messageActions = {{QStringLiteral("复制"), [&] { ++copied; }}};
    auto other = show(std::move(withActions));
    QMenu* menu = other->makeContextMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    menu->actions()[2]->trigger();
    EXPECT_EQ(copied, 1);
    delete menu;
}

TEST_F(VoiceBubbleTest, ADownloadNoticeWiderThanTheBubbleEndsInAnEllipsis)
{
    const QString longReason = QStringLiteral("下载失败：") + QString(300, QChar(0x9519));
    const struct {
        const char* name;
        QString notice;
        bool outgoing;
        bool cut;
    } cases[] = {
        {"short, received", QStringLiteral("下载失败：连接中断"), false, false},
        {"long, received", longReason, false, true},
        {"long, sent", longReason, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceBubble::Inputs in = inputs(false);
        in.outgoing = c.outgoing;
        in.downloadNotice = c.notice;
        auto bubble = show(std::move(in));
        ASSERT_LE(bubble->width(), 400);
        const std::optional<QString> shown = bubble->shownNotice();
        ASSERT_TRUE(shown);
        EXPECT_LE(QFontMetrics(Typography::font(Typography::Style::caption)).horizontalAdvance(*shown), bubble->width());
        if (c.cut) {
            EXPECT_TRUE(shown->startsWith(QStringLiteral("下载失败：")));
            EXPECT_TRUE(shown->endsWith(QChar(0x2026)));
        } else {
            EXPECT_EQ(*shown, c.notice);
        }
    }
}

} // namespace
} // namespace tessarin::test

namespace tessarin::test {
namespace {

TEST_F(VoiceBubbleTest, PlaybackCarriesOnWhenTheRowIsRebuiltAndStopsWhenItLeaves)
{
    auto state = std::make_shared<VoiceBubbleState>();
    VoiceBubble::Inputs in = inputs();
    in.state = state;
    auto bubble = show(in);
    pressToOpen(*bubble);
    script->time = 1;
    tick(*bubble);
    // The row is rebuilt: the old bubble goes and a new one takes its place in the same turn.
    bubble.reset();
    bubble = show(in);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bubble->isPlaying());
    EXPECT_TRUE(script->playing);
    EXPECT_EQ(opens, 1);
    EXPECT_FALSE(bubble->showsUnreadDot());
    script->time = 2;
    tick(*bubble);
    EXPECT_DOUBLE_EQ(bubble->progress(), 0.5);

    // Gone from the screen: the clip stops and starts over next time.
    bubble.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(script->playing);
    EXPECT_FALSE(state->isPlaying);
    EXPECT_EQ(state->progress, 0);
    EXPECT_TRUE(state->hasPlayed);

    // A rebuilt row whose file arrived meanwhile starts from a stopped, downloaded bubble.
    VoiceBubble::Inputs pending = inputs(false);
    pending.state = std::make_shared<VoiceBubbleState>();
    bubble = show(pending);
    bubble->press();
    EXPECT_TRUE(bubble->isDownloading());
    bubble.reset();
    VoiceBubble::Inputs arrived = inputs();
    arrived.state = pending.state;
    bubble = show(arrived);
    EXPECT_FALSE(bubble->isDownloading());
    EXPECT_FALSE(bubble->isPlaying());
}

// The window closed while a clip plays, or the conversation hidden under it: the clip stops and
// starts over next time.
TEST_F(VoiceBubbleTest, ClosingTheWindowOrHidingThePageStopsTheClip)
{
    const struct {
        const char* name;
        bool wholeWindow;
    } cases[] = {{"window closed", true}, {"page hidden", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* page = new QWidget(&window);
        auto* bubble = new VoiceBubble(inputs(), page);
        bubble->resize(bubble->sizeForWidth(400));
        page->resize(420, 60);
        window.resize(420, 60);
        window.show();
        pressToOpen(*bubble);
        ASSERT_TRUE(script->playing);
        if (c.wholeWindow)
            window.close();
        else
            page->hide();
        QCoreApplication::processEvents();
        EXPECT_FALSE(script->playing);
        EXPECT_FALSE(bubble->isPlaying());
        EXPECT_EQ(bubble->progress(), 0);
    }
}

} // namespace
} // namespace tessarin::test
