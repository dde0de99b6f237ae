#pragma once

#include "Tessarin/Voice/AudioFilePlayer.h"

#include <optional>

// GStreamer's own types, declared as its headers do.
struct _GstElement;
struct _GstBus;

namespace tessarin {

// Plays a voice clip (AAC in an MPEG-4 file, nothing else) through a fixed GStreamer pipeline on
// a sink description ("autoaudiosink" for the speakers, "fakesink sync=true" in tests), reading
// its end and errors from the bus. Other bytes do not prepare.
class GStreamerAudioPlayer final : public AudioFilePlayer {
public:
    static constexpr char speakers[] = "autoaudiosink";

    // Throws OpenError when the file cannot be read or the pipeline cannot be made.
    GStreamerAudioPlayer(const QString& path, const QString& sink);
    ~GStreamerAudioPlayer() override;
    GStreamerAudioPlayer(const GStreamerAudioPlayer&) = delete;
    GStreamerAudioPlayer& operator=(const GStreamerAudioPlayer&) = delete;

    static Factory factory(QString sink = QString::fromLatin1(speakers));

    bool prepareToPlay() override;
    bool play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() override;
    double currentTime() override;
    void setCurrentTime(double seconds) override;
    double duration() override;

private:
    void readBus();

    ::_GstElement* m_pipeline = nullptr;
    ::_GstBus* m_bus = nullptr;
    bool m_playing = false;
    bool m_failed = false;
    bool m_prepared = false;
    double m_duration = 0;
    // Where a seek still under way goes.
    std::optional<double> m_seekTarget;
};

} // namespace tessarin
