#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace tessarin {

// Microphone and speaker through GStreamer: 48 kHz mono 16-bit frames of 20 ms. The source and
// sink are pipeline descriptions ("autoaudiosrc", "audiotestsrc is-live=true freq=440", "fakesink").
// A microphone or speaker that cannot be opened (none on the system, or it refuses) is replaced by
// silence or by a sink that drops what it gets, so a call goes on and can say what is missing.
class AudioDevice : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 48000;
    static constexpr int frameSamples = 960;

    AudioDevice(QString source, QString sink, QObject* parent = nullptr);
    ~AudioDevice() override;

    // False with a reason only when not even the replacements can play.
    bool start(QString* error);
    // After start(): whether the given microphone and speaker opened.
    bool hasInput() const { return m_hasInput; }
    bool hasOutput() const { return m_hasOutput; }
    void stop();
    // One 20-ms frame of samples for the speaker.
    void play(const QByteArray& frame);

signals:
    // One captured 20-ms frame (frameSamples samples, S16LE).
    void captured(const QByteArray& frame);

private:
    struct Native;
    std::unique_ptr<Native> m_native;
    QString m_source;
    QString m_sink;
    bool m_hasInput = false;
    bool m_hasOutput = false;
};

} // namespace tessarin
