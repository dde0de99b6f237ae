// The conversation page's voice messages: starting the recorder from the composer or the
// hold-to-talk key, sending or discarding what it recorded, and the alert of a failed start.

#include "Tessarin/Chat/Conversation/ChatView.h"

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

// Takes over the recorded file. With the model gone nobody else would delete it, so it is removed
// here.
QCoro::Task<void> sendRecording(QPointer<AppModel> model, RecordingResult recording, ConversationID to)
{
    if (!model) {
        QFile::remove(recording.url.toLocalFile());
        co_return;
    }
    // The model reports a failure itself and deletes the file either way.
    co_await model->sendVoiceMessage(std::move(recording), to);
}

} // namespace

// Derives the composer's voice display from the pending request and the recorder. Voice mode
// covers three phases: the recorder starting, recording, and a result still held. Right after
// beginRecording both voiceMode and starting are true; once the start returns, the request is
// cleared and only the recorder decides.
void ChatView::renderVoiceState()
{
    const bool starting = m_state.recordingRequestID.has_value();
    const bool voiceMode = starting || m_recorder->isRecording() || m_recorder->recordingResult().has_value();
    m_composer->setVoiceState(voiceMode, starting, VoiceMessageControls::elapsedText(m_recorder->elapsedMs()),
                              m_recorder->level());
}

// Does nothing while a start is pending or a recording runs, so repeated presses cannot start a
// second one.
void ChatView::beginRecording()
{
    if (m_state.recordingRequestID || m_recorder->isRecording())
        return;
    // Marks this one attempt. If attempt A is cancelled and B begins before A's start returns, A
    // finds B's ID in the state and leaves without changing anything.
    const QUuid request = QUuid::createUuid();
    m_state.recordingRequestID = request;
    renderVoiceState();
    [](QPointer<ChatView> view, QUuid request) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            // The coroutine runs at once up to its first suspension, so the page still exists
            // here; after the await it has to be checked.
            QCoro::Task<void> starting = view->m_recorder->start();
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
        if (!view || view->m_state.recordingRequestID != request)
            co_return; // cancelled or superseded: neither an error nor a newer request touched
        // Cleared before the render below, which would otherwise still show the recorder as
        // starting.
        view->m_state.recordingRequestID.reset();
        if (failure) {
            view->m_state.recordingError = failure;
            view->presentRecordingError();
        }
        view->renderVoiceState();
    }(QPointer<ChatView>(this), request);
}

// Stops the recorder and sends the clip. A start that is still pending has nothing to finish, so
// the call is ignored then.
void ChatView::finishRecording()
{
    if (m_state.recordingRequestID)
        return;
    std::optional<RecordingResult> result = m_recorder->stop();
    // A result left in the recorder would keep renderVoiceState in voice mode.
    m_recorder->setRecordingResult(std::nullopt);
    renderVoiceState();
    if (!result)
        return;
    // The file is finished off the main thread; only a clip that plays is sent.
    [](QPointer<ChatView> view, QPointer<AppModel> model, QCoro::Task<RecordingResult> finishing,
       ConversationID to) -> QCoro::Task<void> {
        std::optional<RecordingResult> recording;
        std::optional<QString> failure;
        try {
            recording = co_await std::move(finishing);
        } catch (const VoiceRecorder::RecordingError& e) {
            failure = e.description();
        }
        if (failure) {
            // Only the alert needs the page. A finished clip is sent through the model even if the
            // page has closed meanwhile.
            if (view) {
                view->m_state.recordingError = failure;
                view->presentRecordingError();
            }
            co_return;
        }
        // The finishing task and the conversation ID are taken from the page now, so the coroutine
        // never goes back to the recorder.
        co_await sendRecording(model, std::move(*recording), to);
    }(QPointer<ChatView>(this), QPointer<AppModel>(m_model), m_recorder->finished(std::move(*result)), m_conversationID);
}

// Also used when the page disappears or starts its conversation. Dropping the request ID makes a
// start that returns later end without an alert.
void ChatView::cancelRecording()
{
    m_state.recordingRequestID.reset();
    m_recorder->cancel();
    renderVoiceState();
}

void ChatView::voiceShortcutPressed()
{
    if (isActive())
        beginRecording();
}

void ChatView::voiceShortcutReleased()
{
    if (!isActive())
        return;
    // Compares the recorder's elapsed time, not how long the key was down. At 399 ms the clip is
    // discarded, at 400 ms it is sent, and a release while the recorder is still starting cancels
    // however long the key was held.
    if (!m_state.recordingRequestID && m_recorder->elapsedMs() >= shortestHoldMs)
        finishRecording();
    else
        cancelRecording();
}

void ChatView::voiceShortcutCancelled() { cancelRecording(); }

QMessageBox* ChatView::recordingAlert() const { return m_recordingAlert; }

// Callers store the message in m_state.recordingError first; without one there is nothing to show.
void ChatView::presentRecordingError()
{
    if (!m_state.recordingError)
        return;
    if (m_recordingAlert)
        m_recordingAlert->close();
    auto* alert = new QMessageBox(QMessageBox::NoIcon, tr("无法录音"), *m_state.recordingError, QMessageBox::NoButton, this);
    alert->addButton(tr("好"), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        if (m_recordingAlert == alert)
            m_state.recordingError.reset();
    });
    m_recordingAlert = alert;
    alert->open();
}

} // namespace tessarin
