#pragma once

#include "Tessarin/Voice/AudioFileRecorder.h"

#include <QElapsedTimer>

#include <limits>

// GStreamer's own types, declared as its headers do.
struct _GstElement;
struct _GstBus;

namespace tessarin {

// Records from a GStreamer source description ("autoaudiosrc" for the microphone,
// "audiotestsrc is-live=true" in tests) through the AAC encoder into an MPEG-4 file, with a
// level meter every 50 ms read from the pipeline's bus.
class GStreamerAudioRecorder final : public AudioFileRecorder {
public:
    static constexpr char microphone[] = "autoaudiosrc";

    // Throws CreationError when the pipeline cannot be built (for example without an encoder).
    GStreamerAudioRecorder(QString path, const AudioRecordingSettings& settings, const QString& source);
    ~GStreamerAudioRecorder() override;
    GStreamerAudioRecorder(const GStreamerAudioRecorder&) = delete;
    GStreamerAudioRecorder& operator=(const GStreamerAudioRecorder&) = delete;

    // A factory that records from `source`.
    static Factory factory(QString source = QString::fromLatin1(microphone));

    QString path() const override { return m_path; }
    bool prepareToRecord() override;
    bool record(double seconds) override;
    bool isRecording() override;
    double currentTime() override;
    void updateMeters() override;
    double averagePower(int channel) const override;
    bool stop() override;

private:
    void readBus();
    // Ends the stream at the source, or right after it once the input has failed, and waits for
    // the end to reach the file.
    bool finish(bool afterInput);

    QString m_path;
    ::_GstElement* m_pipeline = nullptr;
    ::_GstBus* m_bus = nullptr;
    bool m_recording = false;
    // The input failed while recording.
    bool m_interrupted = false;
    // The input ended by itself and the file is finished.
    bool m_ended = false;
    double m_limit = 0;
    QElapsedTimer m_clock;
    double m_power = -std::numeric_limits<double>::infinity();
};

} // namespace tessarin
