#pragma once

#include <QObject>
#include <QPointer>

class QMessageBox;

namespace tessarin {

class Composer;
class VoiceRecorder;
struct ChatPageContext;

// The conversation page's voice messages: starting the recorder from the composer or the
// hold-to-talk key, sending or discarding what it recorded, and the alert of a failed start.
class ChatRecordingController : public QObject {
    Q_OBJECT
public:
    ChatRecordingController(ChatPageContext& page, Composer* composer, QObject* parent = nullptr);

    VoiceRecorder* recorder() const { return m_recorder; }
    QMessageBox* recordingAlert() const;
    // Shows the recorder's state in the composer.
    void render();

    void beginRecording();
    void finishRecording();
    void cancelRecording();
    void voiceShortcutPressed();
    void voiceShortcutReleased();
    void voiceShortcutCancelled();

private:
    void presentRecordingError();

    ChatPageContext& m_page;
    Composer* m_composer;
    VoiceRecorder* m_recorder;
    QPointer<QMessageBox> m_recordingAlert;
};

} // namespace tessarin
