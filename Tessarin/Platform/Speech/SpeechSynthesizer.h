#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace tessarin {

// Speaks one utterance at a time. finished() follows an utterance spoken to its end, never
// one that stop() cut off; failed() an engine that cannot speak (none installed or running),
// after which the utterance handed over is not spoken and reports no finish.
class SpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Speaks in the system's voice for the language code ("zh-CN", "en-US", …), else the default voice.
    virtual void speak(const QString& text, const QString& language) = 0;
    virtual void stop() = 0;
    virtual bool isSpeaking() const = 0;

    // Qt TextToSpeech through its default engine (speech-dispatcher with espeak-ng here).
    static std::unique_ptr<SpeechSynthesizer> system();

signals:
    void finished();
    void failed(const QString& reason);
};

} // namespace tessarin
