#pragma once

#include "Tessarin/Voice/AudioFileError.h"

#include <QString>

#include <functional>
#include <memory>

namespace tessarin {

// What a voice clip is recorded with: AAC in an MPEG-4 file, mono.
struct AudioRecordingSettings {
    int sampleRate = 24000;
    int channels = 1;
    int bitRate = 24000;
};

// A recorder of one audio file with metering. It is made and started on a worker thread, used
// afterwards on the thread that owns it, and stopped on a worker thread again: stop() waits for
// the file to be finished.
class AudioFileRecorder {
public:
    // The recorder could not be made (a missing encoder, an unusable destination).
    using CreationError = AudioFileError;

    // Makes a recorder for `path` with the settings; throws CreationError.
    using Factory = std::function<std::shared_ptr<AudioFileRecorder>(const QString& path,
                                                                     const AudioRecordingSettings& settings)>;

    virtual ~AudioFileRecorder() = default;

    virtual QString path() const = 0;
    // Readies the input; false when it cannot be opened.
    virtual bool prepareToRecord() = 0;
    // Starts recording and stops by itself after `seconds`; false when it cannot begin.
    virtual bool record(double seconds) = 0;
    // False once stopped, also by itself at its duration or when the input went away.
    virtual bool isRecording() = 0;
    // Seconds recorded so far; 0 when not recording.
    virtual double currentTime() = 0;
    // Reads the newest input level, so averagePower() is current.
    virtual void updateMeters() = 0;
    // The newest average power of a channel in decibels (0 is full scale, -inf silence).
    virtual double averagePower(int channel) const = 0;
    // Ends the recording and finishes the file, also after the input went away; true when the
    // file is complete and plays, false when it could not be finished. Can wait for the media
    // library, so never on the main thread.
    virtual bool stop() = 0;
};

} // namespace tessarin
