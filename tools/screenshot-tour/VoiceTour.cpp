/*
 * Takes voice messages through recording, sending, playing and transcribing, and shoots the states
 * on the way. The entry point at the end needs a direct chat with bob; it runs the recording
 * strip, the bubbles in both appearances, the transcripts under a switch and, given a second
 * signed-in model, a clip that really arrives from the other side. Recorders hear a GStreamer test
 * tone, and the playing and paused bubbles use a player whose position doesn't move. The switched
 * appearance is shared, so steps that change it end in light, which the next ones count on.
 */
#include "tools/screenshot-tour/VoiceTour.h"

#include "tools/screenshot-tour/ConversationTour.h"
#include "tools/screenshot-tour/TourWait.h"

#include "Tessarin/Chat/Bubbles/VoiceBubble.h"
#include "Tessarin/Chat/Conversation/ChatComposerController.h"
#include "Tessarin/Chat/Conversation/ChatRecordingController.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Voice/GStreamerAudioRecorder.h"
#include "Tessarin/Voice/VoiceMessageControls.h"
#include "Tessarin/Voice/VoiceRecorder.h"
#include "Tessarin/Voice/VoiceTranscriptionView.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessarin {

namespace {

// After the condition holds, up to twenty further short rounds let layout and painting catch up.
// With a condition that is always false this becomes a plain pause that keeps the event loop
// turning, as in the calls with 300, 120 or 100 milliseconds.
void waitBriefly(const std::function<bool()>& condition, int milliseconds = 5000)
{
    tourWaitUntil(condition, milliseconds);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A page whose recorder hears a test tone instead of the microphone; the first start waits a
// while for the microphone, so the strip's opening state can be seen.
std::unique_ptr<ChatView> recordingPage(AppModel* model, ConversationServices* services, const ConversationID& id,
                                        const QString& folder, bool slowMicrophone)
{
    ChatView::Environment environment;
    // Folder and flag are captured by value, because the page can call this after recordingPage
    // has returned.
    environment.makeRecorder = [folder, slowMicrophone](QObject* parent) {
        VoiceRecorder::Environment e;
        e.folder = folder;
        // A live source hands out its samples at the speed of the clock, so the recorder's elapsed
        // time grows as it would with a microphone.
        e.makeRecorder = GStreamerAudioRecorder::factory(
            QStringLiteral("audiotestsrc is-live=true wave=sine freq=300 volume=0.6"));
        if (slowMicrophone)
            e.requestMicrophoneAccess = []() -> QCoro::Task<bool> {
                // Five seconds is far longer than the 300 milliseconds after which the opening
                // state is shot, so access is still pending then and when the recording is
                // cancelled.
                co_await QCoro::sleepFor(std::chrono::seconds(5));
                co_return true;
            };
        return new VoiceRecorder(std::move(e), parent);
    };
    auto view = std::make_unique<ChatView>(model, services, id, environment);
    view->resize(900, 640);
    view->show();
    waitBriefly([&] { return view->timeline()->isSettled(); });
    return view;
}

void shootRecordingStrip(const TourShot& shoot, AppModel* model, const ConversationID& id)
{
    // Folder and services are declared before the pages that use them, so they are destroyed after
    // them.
    QTemporaryDir folder;
    ConversationServices services(model, nullptr, nullptr);
    {
        auto view = recordingPage(model, &services, id, folder.filePath(QStringLiteral("voice")), true);
        view->composerController()->editDraft(QStringLiteral("草稿留着，先发语音"));
        view->recording()->beginRecording();
        // Waiting for a recorder state would not do here, since the strip is wanted while the
        // microphone is still opening.
        waitBriefly([] { return false; }, 300);
        shoot(QStringLiteral("voice-01-strip-opening-microphone"), view.get());
        view->recording()->cancelRecording();
    }
    auto view = recordingPage(model, &services, id, folder.filePath(QStringLiteral("voice")), false);
    view->recording()->beginRecording();
    // Recording for 3.2 seconds gives the strip a running time and a stretch of levels to show.
    // The limit of 8 seconds leaves room for the pipeline to start.
    waitBriefly([&] { return view->recording()->recorder()->elapsedMs() >= 3200; }, 8000);
    shoot(QStringLiteral("voice-02-strip-recording"), view.get());
    switchAppearance(Appearance::dark);
    shoot(QStringLiteral("voice-02b-strip-recording-dark"), view.get());
    switchAppearance(Appearance::light);
    QWidget* send = view->composer()->voiceControls()->sendButton();
    const QPointF inside(10, 10);
    // There is no real pointer over the window, so the hover is made by sending the enter event to
    // the button. The leave event after the shot ends it before the clip is sent.
    QEnterEvent enter(inside, inside, send->mapToGlobal(inside));
    QApplication::sendEvent(send, &enter);
    shoot(QStringLiteral("voice-03-strip-send-hover"), view.get());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(send, &leave);
    // Sent: the clip goes out and shows in the timeline as the sender's bubble.
    const size_t before = model->messages().size();
    view->recording()->finishRecording();
    waitBriefly([&] { return model->messages().size() > before && view->timeline()->isSettled(); }, 10000);
    shoot(QStringLiteral("voice-04-sent-in-conversation"), view.get());
    switchAppearance(Appearance::dark);
    waitBriefly([&] { return view->timeline()->isSettled(); });
    shoot(QStringLiteral("voice-04b-sent-in-conversation-dark"), view.get());
    switchAppearance(Appearance::light);
}

// A player that stands still at a chosen place, for the playing and paused states.
class StillPlayer final : public AudioFilePlayer {
public:
    // The time given here is what currentTime() returns until it is set anew, so a shot shows the
    // same progress however late it is taken. play() leaves the playing flag alone, so a player
    // meant to be seen playing must be built with true.
    StillPlayer(double time, bool playing) : m_time(time), m_playing(playing) {}
    bool prepareToPlay() override { return true; }
    bool play() override { return true; }
    void pause() override { m_playing = false; }
    void stop() override { m_playing = false; }
    bool isPlaying() override { return m_playing; }
    double currentTime() override { return m_time; }
    void setCurrentTime(double seconds) override { m_time = seconds; }
    // Matches the 12,000 milliseconds of the two bubbles that use this player: 7.5 seconds stands
    // at 62.5 percent and 4 seconds at a third.
    double duration() override { return 12; }

private:
    double m_time;
    bool m_playing;
};

// Sixty bars, the same on each run. The product of sine and cosine lies between 0 and 1 once its
// sign is dropped, so the values run from 40 to at most 240: 40 for i = 0 and 220 for i = 4.
// Values over 127 need the byte read as unsigned.
QByteArray speechLikeWaveform()
{
    QByteArray bars(60, '\0');
    for (int i = 0; i < 60; ++i)
        bars[i] = char(int(40 + 200 * std::abs(std::sin(i * 0.37) * std::cos(i * 0.11))));
    return bars;
}

// A sent bubble to the right of its row, a received one to the left.
void addOnItsSide(QHBoxLayout* row, QWidget* bubble, bool outgoing)
{
    if (outgoing)
        row->addStretch(1);
    row->addWidget(bubble);
    if (!outgoing)
        row->addStretch(1);
}

// Every state of the bubble, received on the left and sent on the right.
void shootBubbleStates(const TourShot& shoot, const QString& clip, Appearance appearance)
{
    QWidget frame;
    frame.setAutoFillBackground(true);
    frame.setPalette(DesignTokens::palette(appearance));
    // Just the window colour is replaced by the chat background; the other colours stay those of
    // the appearance set above.
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, DesignTokens::chatBackground().in(&frame));
    frame.setPalette(palette);
    auto* column = new QVBoxLayout(&frame);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    std::vector<VoiceBubble*> bubbles;
    // Builds a captioned row from the common inputs, which the optional function then changes
    // before the bubble is made. The layouts hand the label and bubble to the frame, so the
    // returned pointer is valid as long as the frame is.
    const auto add = [&](const QString& caption, bool outgoing, qint64 ms, std::function<void(VoiceBubble::Inputs&)> set) {
        VoiceBubble::Inputs in;
        in.durationMs = ms;
        in.waveform = speechLikeWaveform();
        in.outgoing = outgoing;
        in.localURL = QUrl::fromLocalFile(clip);
        in.onNeedsDownload = [] {};
        if (set)
            set(in);
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(caption);
        label->setFont(Typography::font(Typography::Style::caption));
        label->setFixedWidth(90);
        auto* bubble = new VoiceBubble(std::move(in));
        // The height follows from the width of 360 and the inputs at this moment. It is fixed, so
        // a bubble that grows later has to be given a new size.
        bubble->setFixedSize(bubble->sizeForWidth(360));
        row->addWidget(label);
        addOnItsSide(row, bubble, outgoing);
        column->addLayout(row);
        bubbles.push_back(bubble);
        return bubble;
    };
    add(QStringLiteral("未下载，未读"), false, 3000, [](VoiceBubble::Inputs& in) {
        in.localURL.reset();
        in.isUnread = true;
    });
    add(QStringLiteral("下载中"), false, 8000, [](VoiceBubble::Inputs& in) {
        in.localURL.reset();
        in.transferring = true;
    });
    add(QStringLiteral("下载失败"), false, 5000, [](VoiceBubble::Inputs& in) {
        in.localURL.reset();
        in.downloadNotice = VoiceBubble::tr("下载失败，点击重试");
    });
    add(QStringLiteral("下载失败，原因长"), false, 5000, [](VoiceBubble::Inputs& in) {
        in.localURL.reset();
        in.downloadNotice = QStringLiteral("下载失败：服务器返回了错误，文件不存在或已被删除，请稍后再试或请对方重新发送");
    });
    add(QStringLiteral("可播放，未读"), false, 21000, [](VoiceBubble::Inputs& in) { in.isUnread = true; });
    VoiceBubble* playing = add(QStringLiteral("播放中"), false, 12000, [](VoiceBubble::Inputs& in) {
        in.makePlayer = [](const QString&) { return std::make_unique<StillPlayer>(7.5, true); };
    });
    // This player starts out playing as well; the paused state comes from the second press further
    // down.
    VoiceBubble* paused = add(QStringLiteral("已暂停（发出）"), true, 12000, [](VoiceBubble::Inputs& in) {
        in.makePlayer = [](const QString&) { return std::make_unique<StillPlayer>(4, true); };
    });
    add(QStringLiteral("发出，1 秒"), true, 900, {});
    add(QStringLiteral("发出，60 秒"), true, 60000, {});
    VoiceBubble* transcript = add(QStringLiteral("转文字"), false, 6000, {});
    frame.resize(560, 610);
    frame.show();
    // A first press makes the player off the main thread; the clip plays once it is ready.
    playing->press();
    paused->press();
    // Both clips must be playing before the next press, as that press is meant to pause the second
    // one.
    waitBriefly([&] { return playing->isPlaying() && paused->isPlaying(); });
    waitBriefly([] { return false; }, 120);
    paused->press();
    transcript->toggleTranscript();
    // The clip file holds a few letters and no sound, so the wait is for the transcription to end,
    // whatever its result, and not for a text.
    waitBriefly([&] { return transcript->transcriptView() && !transcript->transcriptView()->working(); });
    // The open panel needs more height than the size fixed when the bubble was built.
    transcript->setFixedSize(transcript->sizeForWidth(360));
    waitBriefly([] { return false; }, 100);
    const bool dark = appearance == Appearance::dark;
    shoot(dark ? QStringLiteral("voice-09-bubble-states-dark") : QStringLiteral("voice-05-bubble-states"), &frame);
    playing->press();
    // The alert is shot in the light pass alone, so the rest is skipped when the function runs
    // again for dark.
    if (dark)
        return;

    // A clip the player cannot read.
    VoiceBubble::Inputs broken;
    broken.durationMs = 4000;
    broken.waveform = speechLikeWaveform();
    // No file has this name, so the ordinary player fails and the bubble puts up its alert. If
    // none appears in time, the shot is left out.
    broken.localURL = QUrl::fromLocalFile(clip + QStringLiteral(".missing"));
    VoiceBubble alone(std::move(broken));
    alone.resize(alone.sizeForWidth(360));
    alone.show();
    alone.press();
    waitBriefly([&] { return alone.playbackAlert() != nullptr; });
    if (QMessageBox* alert = alone.playbackAlert()) {
        waitBriefly([] { return false; }, 100);
        shoot(QStringLiteral("voice-06-playback-error"), alert);
        alert->close();
    }
}

// Bob records a clip and sends it; the page shows it as it arrived, then playing after a click
// (downloaded first when it had not arrived yet).
void shootReceivedClip(const TourShot& shoot, AppModel* model, AppModel* peer, const ConversationID& id)
{
    // The conversation as the peer's own model knows it, found by this user's name. The clip is
    // sent to that one, while the page below opens the id from this side.
    const auto ann = tourDirectConversation(peer, model->identity() ? model->identity()->username : QString());
    if (!ann)
        return;
    QTemporaryDir folder;
    VoiceRecorder::Environment e;
    e.folder = folder.filePath(QStringLiteral("voice"));
    e.makeRecorder = GStreamerAudioRecorder::factory(QStringLiteral("audiotestsrc is-live=true wave=sine freq=500"));
    VoiceRecorder recorder(std::move(e));
    bool done = false;
    // The lambda captures nothing and takes its pointers as parameters: parameters are copied into
    // the coroutine, whereas the lambda object is gone once this statement ends, long before the
    // recording does. The recorder and the flag must outlive the coroutine.
    [](VoiceRecorder* recorder, AppModel* peer, ConversationID to, bool* done) -> QCoro::Task<void> {
        try {
            QCoro::Task<void> starting = recorder->start();
            co_await std::move(starting);
            co_await QCoro::sleepFor(std::chrono::milliseconds(2300));
            // Without a clip nothing is sent, and the coroutine still runs on to set the flag.
            if (std::optional<RecordingResult> clip = recorder->stop()) {
                QCoro::Task<RecordingResult> finishing = recorder->finished(*clip);
                RecordingResult finished = co_await std::move(finishing);
                QCoro::Task<void> sending = peer->sendVoiceMessage(finished, to);
                co_await std::move(sending);
            }
        } catch (...) {
        }
        *done = true;
    }(&recorder, peer, ann->convID, &done);
    // The flag is set after a failure too, so an error ends this wait early and the tour goes on.
    // The limit covers 2.3 seconds of tone, closing the file and sending.
    waitBriefly([&] { return done; }, 15000);

    ConversationServices services(model, nullptr, nullptr);
    model->setSelectedConversation(id);
    const auto voiceBubbles = [](QWidget* page) { return page->findChildren<VoiceBubble*>(); };
    auto view = recordingPage(model, &services, id, folder.filePath(QStringLiteral("own")), false);
    // Finds the first received bubble afresh at each call. The timeline may replace its row
    // widgets while the loop turns, so a pointer kept across a wait could be stale.
    const auto received = [&]() -> VoiceBubble* {
        for (VoiceBubble* bubble : voiceBubbles(view.get()))
            if (!bubble->inputs().outgoing)
                return bubble;
        return nullptr;
    };
    waitBriefly([&] { return received() != nullptr && view->timeline()->isSettled(); }, 10000);
    shoot(QStringLiteral("voice-07-received"), view.get());
    if (VoiceBubble* bubble = received())
        bubble->press();
    waitBriefly([&] { return received() && received()->inputs().localURL.has_value(); }, 10000);
    // A press on a playing bubble would pause it, so the second one is made only if the first did
    // not lead on to playing.
    if (VoiceBubble* bubble = received(); bubble && !bubble->isPlaying())
        bubble->press();
    // A fifth of the clip, a little under half a second of 2.3, makes the progress visible with
    // the clip still running.
    waitBriefly([&] { return received() && received()->progress() > 0.2; }, 3000);
    shoot(QStringLiteral("voice-08-received-playing"), view.get());
}

// Transcript panels on screen while the appearance switches: both ways, each drawn in the
// appearance it is shown in.
void shootTranscriptsSwitched(const TourShot& shoot, const QString& clip)
{
    for (const auto& [from, to] : {std::pair{Appearance::light, Appearance::dark}, {Appearance::dark, Appearance::light}}) {
        // The starting appearance is set before the bubbles exist, so that the later switch
        // reaches panels already drawn in the other one.
        switchAppearance(from);
        QWidget frame;
        frame.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&frame);
        column->setContentsMargins(20, 16, 20, 16);
        column->setSpacing(10);
        std::vector<VoiceBubble*> bubbles;
        for (const bool outgoing : {false, true}) {
            VoiceBubble::Inputs in;
            in.durationMs = outgoing ? 9000 : 6000;
            in.waveform = speechLikeWaveform();
            in.outgoing = outgoing;
            in.localURL = QUrl::fromLocalFile(clip);
            auto* bubble = new VoiceBubble(std::move(in));
            auto* row = new QHBoxLayout;
            addOnItsSide(row, bubble, outgoing);
            column->addLayout(row);
            bubble->toggleTranscript();
            bubbles.push_back(bubble);
        }
        column->addStretch(1);
        frame.resize(480, 240);
        frame.show();
        // Both panels must be finished first; one still working could change its content and
        // height after the sizes are fixed.
        waitBriefly([&] {
            return std::all_of(bubbles.begin(), bubbles.end(), [](VoiceBubble* b) {
                return b->transcriptView() && !b->transcriptView()->working();
            });
        });
        for (VoiceBubble* bubble : bubbles)
            bubble->setFixedSize(bubble->sizeForWidth(440));
        switchAppearance(to);
        waitBriefly([] { return false; }, 100);
        shoot(to == Appearance::dark ? QStringLiteral("voice-10-transcripts-switched-to-dark")
                                     : QStringLiteral("voice-11-transcripts-switched-to-light"),
              &frame);
    }
    switchAppearance(Appearance::light);
}

} // namespace

void shootVoiceScreens(const TourShot& shoot, AppModel* model, AppModel* peer)
{
    const auto bob = tourDirectConversation(model, QStringLiteral("bob"));
    if (!bob)
        return;
    model->setSelectedConversation(bob->convID);
    waitBriefly([&] { return !model->isLoadingMessagePage(); });
    shootRecordingStrip(shoot, model, bob->convID);
    QTemporaryDir folder;
    // A real file with four bytes that are no sound: enough for a bubble to count as downloaded.
    // The folder deletes it when this function ends, so the steps that use the path must run
    // before.
    const QString clip = folder.filePath(QStringLiteral("clip.m4a"));
    QFile file(clip);
    if (file.open(QIODevice::WriteOnly))
        file.write("clip");
    file.close();
    shootBubbleStates(shoot, clip, Appearance::light);
    shootBubbleStates(shoot, clip, Appearance::dark);
    shootTranscriptsSwitched(shoot, clip);
    // Without a second model nobody can send a clip, so the received one is not shot.
    if (peer)
        shootReceivedClip(shoot, model, peer, bob->convID);
}

} // namespace tessarin
