#include "tools/screenshot-tour/VoiceTour.h"

#include "tools/screenshot-tour/ConversationTour.h"
#include "tools/screenshot-tour/TourWait.h"

#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Voice/GStreamerAudioRecorder.h"
#include "Tessarin/Voice/VoiceMessageControls.h"
#include "Tessarin/Voice/VoiceRecorder.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QEnterEvent>
#include <QTemporaryDir>

namespace tessarin {

namespace {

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
    environment.makeRecorder = [folder, slowMicrophone](QObject* parent) {
        VoiceRecorder::Environment e;
        e.folder = folder;
        e.makeRecorder = GStreamerAudioRecorder::factory(
            QStringLiteral("audiotestsrc is-live=true wave=sine freq=300 volume=0.6"));
        if (slowMicrophone)
            e.requestMicrophoneAccess = []() -> QCoro::Task<bool> {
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
    QTemporaryDir folder;
    ConversationServices services(model);
    {
        auto view = recordingPage(model, &services, id, folder.filePath(QStringLiteral("voice")), true);
        view->editDraft(QStringLiteral("草稿留着，先发语音"));
        view->beginRecording();
        waitBriefly([] { return false; }, 300);
        shoot(QStringLiteral("voice-01-strip-opening-microphone"), view.get());
        view->cancelRecording();
    }
    auto view = recordingPage(model, &services, id, folder.filePath(QStringLiteral("voice")), false);
    view->beginRecording();
    waitBriefly([&] { return view->recorder()->elapsedMs() >= 3200; }, 8000);
    shoot(QStringLiteral("voice-02-strip-recording"), view.get());
    QWidget* send = view->composer()->voiceControls()->sendButton();
    const QPointF inside(10, 10);
    QEnterEvent enter(inside, inside, send->mapToGlobal(inside));
    QApplication::sendEvent(send, &enter);
    shoot(QStringLiteral("voice-03-strip-send-hover"), view.get());
    view->cancelRecording();
}

} // namespace

void shootVoiceScreens(const TourShot& shoot, AppModel* model)
{
    const auto bob = tourDirectConversation(model, QStringLiteral("bob"));
    if (!bob)
        return;
    model->setSelectedConversation(bob->convID);
    waitBriefly([&] { return !model->isLoadingMessagePage(); });
    shootRecordingStrip(shoot, model, bob->convID);
}

} // namespace tessarin
