#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace tessarin {

// The device's speech recogniser as the transcript panel uses it. This desktop has none: the
// system one grants use (there is no permission to ask for) and has no recogniser for any
// language, so every transcription ends as unavailable and no audio leaves the device.
struct SpeechRecognition {
    enum class Authorization { notDetermined, denied, restricted, authorized };

    std::function<Authorization()> authorizationStatus;
    // May show a permission prompt; true when recognition may be used.
    std::function<QCoro::Task<bool>()> requestAuthorization;
    // Recognises a file on the device; throws VoiceTranscriptionError.
    std::function<QCoro::Task<QString>(QString path, QString language)> recognize;

    static SpeechRecognition system();
};

// The request for permission: no prompt once answered.
QCoro::Task<bool> authorizeSpeechRecognition(SpeechRecognition recognition);
// The transcript of a clip: permission first, then the shared result cache, then one
// recognition whose text (also an empty one) is cached. Throws VoiceTranscriptionError.
QCoro::Task<QString> transcribeVoiceClip(QString path, QString language, SpeechRecognition recognition);
// "speech:" + language + ":" + path.
QString transcriptCacheKey(const QString& language, const QString& path);

} // namespace tessarin
