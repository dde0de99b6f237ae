/*
 * Runs a conversation page's voice recording against a fake audio recorder, from the start of a
 * clip to its sending, discarding or failure. openWithRecorder builds the page with factories that
 * put the fake under the real VoiceRecorder, and the fixture keeps the latest fake so that a test
 * can set its clock. Tests start a clip through the recording controller, move the clock on, then
 * end the clip by the strip's buttons, the shortcut or hiding the page. The outcome is read from
 * the composer, the clip's file and the voices listed in the fixture's fake.
 */
#include "Tessarin/Chat/Conversation/ChatComposerController.h"
#include "Tessarin/Chat/Conversation/ChatRecordingController.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Voice/VoiceMessageControls.h"
#include "Tessarin/Voice/VoiceRecorder.h"
#include "tests/chat/conversation/ConversationFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/voice/FakeAudioRecorder.h"

#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

class ChatViewRecordingTest : public ConversationFixture {
protected:
    // setUp runs on each fake before the VoiceRecorder gets it, so a test can make the start or
    // the finish fail. It is captured by value because the nested factories can run after this
    // call has returned.
    void openWithRecorder(std::function<void(FakeAudioRecorder&)> setUp = {})
    {
        open();
        ChatView::Environment environment;
        environment.makeRecorder = [this, setUp](QObject* parent) {
            VoiceRecorder::Environment e;
            e.folder = folder.filePath(QStringLiteral("voice"));
            e.makeRecorder = [this, setUp](const QString& path, const AudioRecordingSettings&) {
                auto fake = std::make_shared<FakeAudioRecorder>(path);
                fake->power = -6;
                if (setUp)
                    setUp(*fake);
                // Each new clip replaces this pointer; until the next clip has its recorder, it
                // still refers to the previous one.
                recorder = fake;
                return fake;
            };
            // Reports itself closed at once, so no dialog waits for a click; the count is what
            // tells a test that the alert was asked for.
            e.presentPermissionAlert = [this](QWidget*, std::function<void()> closed) {
                ++permissionAlerts;
                closed();
            };
            // Read when the VoiceRecorder is made, so the flag has to be set before the page is
            // opened. When it is false, the environment's default request stays in place.
            if (refuseMicrophone)
                e.requestMicrophoneAccess = []() -> QCoro::Task<bool> {
                    // Suspends once, so the refusal arrives from the event loop and not inside the
                    // request itself.
                    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                    co_return false;
                };
            return new VoiceRecorder(std::move(e), parent);
        };
        makeView({800, 600}, std::move(environment));
    }
    Composer* composer() const { return view->composer(); }
    bool recording() const { return view->recording()->recorder()->isRecording(); }
    // Waits for the start before touching recorder, which until then may be null or belong to an
    // earlier clip. Then waits until the VoiceRecorder has read the new time, since a clip ended
    // sooner could carry an older length.
    void recordFor(double seconds)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return recording(); }, 3000));
        recorder->time = seconds;
        // Rounded because 5.432 * 1000 may land just under 5432 in floating point, where a plain
        // cast would give 5431.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->recording()->recorder()->elapsedMs() == int(std::lround(seconds * 1000)); },
                                    3000));
    }

    TempFolder folder;
    std::shared_ptr<FakeAudioRecorder> recorder;
    int permissionAlerts = 0;
    bool refuseMicrophone = false;
};

TEST_F(ChatViewRecordingTest, TheVoiceButtonRecordsAndTheStripSendsKeepingTheDraft)
{
    openWithRecorder();
    view->composerController()->editDraft(QStringLiteral("稍后再写"));
    view->recording()->beginRecording();
    EXPECT_TRUE(composer()->voiceMode());
    // No event loop turn has passed since beginRecording: the strip is already up, but the
    // recorder has yet to start and there is nothing to send.
    EXPECT_TRUE(composer()->voiceControls()->inputs().isStarting);
    EXPECT_FALSE(composer()->voiceControls()->sendButton()->isEnabled());
    EXPECT_TRUE(composer()->recordingStrip()->isVisible());
    EXPECT_FALSE(composer()->toolRow()->isVisible());
    recordFor(65.432 - 60); // 5.432 seconds
    EXPECT_FALSE(composer()->voiceControls()->inputs().isStarting);
    EXPECT_EQ(composer()->voiceControls()->inputs().elapsed, QStringLiteral("0:05"));
    EXPECT_GT(composer()->voiceControls()->inputs().level, 0.4);
    const QString file = recorder->path();

    QTest::mouseClick(composer()->voiceControls()->sendButton(), Qt::LeftButton);
    // The strip closes within the click, while the message itself is still on its way and is
    // waited for below.
    EXPECT_FALSE(composer()->voiceMode());
    EXPECT_TRUE(composer()->toolRow()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return fake->sentVoices.size() == 1; }));
    EXPECT_EQ(fake->sentVoices[0].peer, bob);
    EXPECT_EQ(fake->sentVoices[0].durationMs, 5432);
    EXPECT_EQ(fake->sentVoices[0].waveform.size(), 60);
    EXPECT_EQ(fake->sentVoices[0].path, file);
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(file); })); // sent, then deleted
    EXPECT_EQ(composer()->editor()->text(), QStringLiteral("稍后再写"));
}

TEST_F(ChatViewRecordingTest, CancelDiscardsTheRecordingAndSendsNothing)
{
    openWithRecorder();
    view->recording()->beginRecording();
    recordFor(2);
    const QString file = recorder->path();
    QTest::mouseClick(composer()->voiceControls()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(composer()->voiceMode());
    EXPECT_FALSE(QFile::exists(file));
    // An empty list right after the click would prove little; settling first gives a late send
    // time to show up.
    settle();
    EXPECT_TRUE(fake->sentVoices.empty());
}

TEST_F(ChatViewRecordingTest, AClipWhoseFileCannotBeFinishedIsNotSentAndSaysWhy)
{
    // This recorder starts and counts as usual; the failure comes out only when the send click
    // tries to finish the file.
    openWithRecorder([](FakeAudioRecorder& f) { f.finishes = false; });
    view->recording()->beginRecording();
    recordFor(3);
    const QString file = recorder->path();
    QTest::mouseClick(composer()->voiceControls()->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->recording()->recordingAlert() != nullptr; }, 3000));
    EXPECT_EQ(view->recording()->recordingAlert()->text(), QStringLiteral("录音已中断，这段语音无法播放，没有发送。请检查麦克风后重新录音。"));
    settle();
    EXPECT_TRUE(fake->sentVoices.empty());
    EXPECT_FALSE(QFile::exists(file));
    view->recording()->recordingAlert()->close();
}

TEST_F(ChatViewRecordingTest, HoldToTalkSendsFromFourHundredMilliseconds)
{
    // The limit is inclusive: 399 ms is dropped and 400 ms is sent. The expected total therefore
    // goes from 0 to 1 on the same page.
    const std::pair<double, bool> cases[] = {{0.399, false}, {0.400, true}};
    openWithRecorder();
    size_t sent = 0;
    for (const auto& [seconds, sends] : cases) {
        SCOPED_TRACE(seconds);
        view->recording()->voiceShortcutPressed();
        recordFor(seconds);
        view->recording()->voiceShortcutReleased();
        EXPECT_FALSE(recording());
        EXPECT_FALSE(composer()->voiceMode());
        if (sends)
            ++sent;
        // After the 399 ms clip the expected total is still 0, so the wait below would pass at
        // once. Settling first lets an unwanted message arrive and break the count.
        settle();
        ASSERT_TRUE(waitUntil([&] { return fake->sentVoices.size() == sent; }));
    }
    // Released before the recorder started: nothing, and nothing keeps running.
    view->recording()->voiceShortcutPressed();
    // Press and release happen in one turn of the event loop, so the start is still pending here.
    // settle then gives it the chance to run, and it must not leave a recorder going.
    view->recording()->voiceShortcutReleased();
    settle();
    EXPECT_FALSE(recording());
    EXPECT_EQ(fake->sentVoices.size(), sent);
    // The controller abandoned the hold.
    view->recording()->voiceShortcutPressed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording(); }, 3000));
    view->recording()->voiceShortcutCancelled();
    EXPECT_FALSE(recording());
}

// A recording stops by itself at one minute and waits in the strip at 1:00: the strip's send or
// the end of the hold sends the minute, the strip's cancel deletes it.
TEST_F(ChatViewRecordingTest, AMinuteLongRecordingWaitsInTheStripUntilSentOrCancelled)
{
    enum class End { stripSend, holdReleased, stripCancel };
    const struct {
        const char* name;
        End end;
    } cases[] = {{"strip send", End::stripSend}, {"hold released", End::holdReleased}, {"strip cancel", End::stripCancel}};
    openWithRecorder();
    // Carried across the cases: 1 after the strip's send, 2 after the released hold, still 2 after
    // the cancel.
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.end == End::holdReleased)
            view->recording()->voiceShortcutPressed();
        else
            view->recording()->beginRecording();
        ASSERT_TRUE(QTest::qWaitFor([&] { return recording(); }, 3000));
        recorder->time = 61; // the platform recorder ran past its limit before the next reading
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recording(); }, 3000));
        const QString file = recorder->path();
        EXPECT_TRUE(composer()->voiceMode());
        EXPECT_TRUE(composer()->recordingStrip()->isVisible());
        // The reading of 61 seconds is capped: the strip shows 1:00, and a clip that is sent lasts
        // 60000 ms, not 61000.
        EXPECT_EQ(composer()->voiceControls()->inputs().elapsed, QStringLiteral("1:00"));
        EXPECT_TRUE(composer()->voiceControls()->sendButton()->isEnabled());
        switch (c.end) {
        case End::stripSend:
            QTest::mouseClick(composer()->voiceControls()->sendButton(), Qt::LeftButton);
            break;
        case End::holdReleased:
            // The recorder has already stopped, so the release has to send the waiting clip
            // without a running one to end.
            view->recording()->voiceShortcutReleased();
            break;
        case End::stripCancel:
            QTest::mouseClick(composer()->voiceControls()->cancelButton(), Qt::LeftButton);
            break;
        }
        EXPECT_FALSE(composer()->voiceMode());
        if (c.end != End::stripCancel) {
            ++sent;
            ASSERT_TRUE(waitUntil([&] { return fake->sentVoices.size() == sent; }));
            EXPECT_EQ(fake->sentVoices.back().durationMs, 60000);
        } else {
            EXPECT_FALSE(QFile::exists(file));
            settle();
            EXPECT_EQ(fake->sentVoices.size(), sent);
        }
    }
}

TEST_F(ChatViewRecordingTest, AFailedStartIsAnAlertButARefusedMicrophoneOnlyItsOwn)
{
    openWithRecorder([](FakeAudioRecorder& f) { f.begins = false; });
    view->recording()->beginRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->recording()->recordingAlert() != nullptr; }, 3000));
    EXPECT_EQ(view->recording()->recordingAlert()->windowTitle(), QStringLiteral("无法录音"));
    EXPECT_EQ(view->recording()->recordingAlert()->text(), QStringLiteral("无法开始录音，请检查麦克风是否可用。"));
    EXPECT_FALSE(composer()->voiceMode());
    view->recording()->recordingAlert()->close();
    settle();
    EXPECT_FALSE(view->state().recordingError);

    // The first page is destroyed before the second is built, and the flag is set in between
    // because only a VoiceRecorder made afterwards sees it.
    view.reset();
    refuseMicrophone = true;
    openWithRecorder();
    view->recording()->beginRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return permissionAlerts == 1; }, 3000));
    // Gives a second, general recording alert time to appear before its absence is checked.
    settle();
    EXPECT_FALSE(view->recording()->recordingAlert());
    EXPECT_FALSE(composer()->voiceMode());
}

TEST_F(ChatViewRecordingTest, LeavingThePageDiscardsARecording)
{
    openWithRecorder();
    view->recording()->beginRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording(); }, 3000));
    const QString file = recorder->path();
    view->hide();
    // Checked without a wait: the recorder is stopped and the file deleted by the time hide
    // returns.
    EXPECT_FALSE(recording());
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
} // namespace tessarin::test
