/*
 * Records a voice message and sends it to the page's conversation, driven by the composer or by
 * holding a shortcut. beginRecording() starts the recorder under a request id, finishRecording()
 * stops it, waits for the file and passes it to the model, and cancelRecording() drops whatever is
 * under way. The id in the page's state is present only while a start is pending, and it tells a
 * late start whether it still counts. Failures go through state.recordingError to an alert.
 */
#include "Tessarin/Chat/Conversation/ChatRecordingController.h"

#include "Tessarin/Chat/Conversation/ChatPageContext.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/TaskCancelledError.h"
#include "Tessarin/Voice/VoiceMessageControls.h"
#include "Tessarin/Voice/VoiceRecorder.h"

#include <QFile>
#include <QMessageBox>

namespace tessarin {

namespace {

// Holding the key shorter than this records nothing.
constexpr int shortestHoldMs = 400;

QCoro::Task<void> sendRecording(QPointer<AppModel> model, RecordingResult recording, ConversationID to)
{
    // With the model gone nobody else would delete the recorded file, so it is removed here.
    if (!model) {
        QFile::remove(recording.url.toLocalFile());
        co_return;
    }
    // The model reports a failure itself and deletes the file either way.
    co_await model->sendVoiceMessage(std::move(recording), to);
}

} // namespace

// The environment can supply its own recorder through makeRecorder; otherwise a default one is
// created.
ChatRecordingController::ChatRecordingController(ChatPageContext& page, Composer* composer, QObject* parent)
    : QObject(parent), m_page(page), m_composer(composer),
      m_recorder(page.environment.makeRecorder ? page.environment.makeRecorder(page.page)
                                               : new VoiceRecorder({}, page.page))
{
    m_recorder->setAlertParent(page.page);
}

QMessageBox* ChatRecordingController::recordingAlert() const { return m_recordingAlert; }

void ChatRecordingController::render()
{
    const bool starting = m_page.state.recordingRequestID.has_value();
    // Voice mode covers the pending start, the recording itself and a result still held by the
    // recorder, so the composer does not flicker back between these stages.
    const bool voiceMode = starting || m_recorder->isRecording() || m_recorder->recordingResult().has_value();
    m_composer->setVoiceState(voiceMode, starting, VoiceMessageControls::elapsedText(m_recorder->elapsedMs()),
                              m_recorder->level());
}

void ChatRecordingController::beginRecording()
{
    // A second press while starting or recording is ignored.
    if (m_page.state.recordingRequestID || m_recorder->isRecording())
        return;
    // Each start gets a fresh id. If request A is cancelled and B begun before A returns, A finds
    // B in the state, sees that it differs and leaves everything alone.
    const QUuid request = QUuid::createUuid();
    m_page.state.recordingRequestID = request;
    render();
    [](QPointer<ChatRecordingController> recording, QUuid request) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            // The coroutine body runs at once up to its first suspension, so the controller still
            // exists here; after the co_await it has to be tested.
            QCoro::Task<void> starting = recording->m_recorder->start();
            co_await std::move(starting);
        } catch (const TaskCancelledError&) {
        } catch (const VoiceRecorder::RecordingError& e) {
            // A refused microphone has its own alert already.
            if (e.kind() != VoiceRecorder::RecordingError::Kind::permissionDenied)
                failure = e.description();
        } catch (const AudioFileRecorder::CreationError& e) {
            failure = e.description();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!recording || recording->m_page.state.recordingRequestID != request)
            co_return; // cancelled or superseded: neither an error nor a newer request touched
        ChatViewState& state = recording->m_page.state;
        // Cleared before render(), which would otherwise still show the starting stage.
        state.recordingRequestID.reset();
        if (failure) {
            // presentRecordingError() takes its text from the state, so the error is stored first.
            state.recordingError = failure;
            recording->presentRecordingError();
        }
        recording->render();
    }(QPointer<ChatRecordingController>(this), request);
}

void ChatRecordingController::finishRecording()
{
    // While the start is pending there is no clip to finish.
    if (m_page.state.recordingRequestID)
        return;
    std::optional<RecordingResult> result = m_recorder->stop();
    // The held result has to go before render(), which counts it as voice mode and would keep the
    // composer there.
    m_recorder->setRecordingResult(std::nullopt);
    render();
    if (!result)
        return;
    // The file is finished off the main thread; only a clip that plays is sent.
    [](QPointer<ChatRecordingController> recording, QPointer<AppModel> model, QCoro::Task<RecordingResult> finishing,
       ConversationID to) -> QCoro::Task<void> {
        // Model and conversation were passed in before the wait, so sending needs neither the page
        // nor this controller; they matter only for showing an error.
        std::optional<RecordingResult> finished;
        std::optional<QString> failure;
        try {
            finished = co_await std::move(finishing);
        } catch (const VoiceRecorder::RecordingError& e) {
            failure = e.description();
        }
        if (failure) {
            if (recording) {
                recording->m_page.state.recordingError = failure;
                recording->presentRecordingError();
            }
            // No finished clip exists after a failure, so the dereference below must not be
            // reached.
            co_return;
        }
        co_await sendRecording(model, std::move(*finished), to);
    }(QPointer<ChatRecordingController>(this), QPointer<AppModel>(m_page.model),
      m_recorder->finished(std::move(*result)), m_page.conversationID);
}

void ChatRecordingController::cancelRecording()
{
    // Dropping the id first makes a start that is still waiting give up quietly when it resumes.
    m_page.state.recordingRequestID.reset();
    m_recorder->cancel();
    render();
}

void ChatRecordingController::voiceShortcutPressed()
{
    if (m_page.isActive())
        beginRecording();
}

void ChatRecordingController::voiceShortcutReleased()
{
    if (!m_page.isActive())
        return;
    // A hold of 399 ms is cancelled and one of 400 ms is sent. A start still pending at release is
    // cancelled however long the key was held.
    if (!m_page.state.recordingRequestID && m_recorder->elapsedMs() >= shortestHoldMs)
        finishRecording();
    else
        cancelRecording();
}

// Works on an inactive page too, unlike press and release, so a recording can always be dropped.
void ChatRecordingController::voiceShortcutCancelled() { cancelRecording(); }

// Does nothing unless an error is stored in the page's state.
void ChatRecordingController::presentRecordingError()
{
    if (!m_page.state.recordingError)
        return;
    if (m_recordingAlert)
        m_recordingAlert->close();
    auto* alert = new QMessageBox(QMessageBox::NoIcon, tr("无法录音"), *m_page.state.recordingError,
                                  QMessageBox::NoButton, m_page.page);
    alert->addButton(tr("好"), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        if (m_recordingAlert == alert)
            m_page.state.recordingError.reset();
    });
    m_recordingAlert = alert;
    alert->open();
}

} // namespace tessarin
