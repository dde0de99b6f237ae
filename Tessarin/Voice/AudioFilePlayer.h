#pragma once

#include "Tessarin/Voice/AudioFileError.h"

#include <QString>

#include <functional>
#include <memory>

namespace tessarin {

// A player of one local audio file that keeps its position between plays. It is made and first
// prepared on a worker thread (the media library can take seconds to decode the start) and used
// afterwards on the main thread, where no call waits.
class AudioFilePlayer {
public:
    // The file could not be opened for playing.
    using OpenError = AudioFileError;

    // Opens a player for a file; throws OpenError.
    using Factory = std::function<std::unique_ptr<AudioFilePlayer>(const QString& path)>;

    virtual ~AudioFilePlayer() = default;

    // Decodes the start of the file; false when it is not playable audio. Only the first call
    // can wait.
    virtual bool prepareToPlay() = 0;
    virtual bool play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // False once paused, stopped or at the end of the file.
    virtual bool isPlaying() = 0;
    // Seconds from the start.
    virtual double currentTime() = 0;
    virtual void setCurrentTime(double seconds) = 0;
    // The length in seconds; 0 while unknown.
    virtual double duration() = 0;
};

} // namespace tessarin
