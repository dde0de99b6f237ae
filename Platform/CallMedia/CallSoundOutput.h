#pragma once

#include <QString>

#include <memory>

namespace tessarin {

// One loaded sound file.
class CallSound {
public:
    virtual ~CallSound() = default;
    // Starts from the beginning; false when playing did not start.
    virtual bool play() = 0;
    virtual void stop() = 0;
};

// Plays sound files through the call audio layer.
class CallSoundOutput {
public:
    virtual ~CallSoundOutput() = default;
    // loops: -1 repeats until stopped, 0 plays once. Null when the file cannot be loaded.
    virtual std::unique_ptr<CallSound> load(const QString& path, int loops) = 0;
};

} // namespace tessarin
