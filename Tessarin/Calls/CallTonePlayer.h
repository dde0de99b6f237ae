#pragma once

#include "Platform/CallMedia/CallSoundOutput.h"
#include "Tessarin/Calls/CallTimer.h"

#include <memory>

namespace tessarin {

// Plays the call tones from WAV resources, one at a time: ringback loops, busy and ended play once.
class CallTonePlayer {
public:
    CallTonePlayer(QString resourceFolder, std::shared_ptr<CallSoundOutput> output);

    void play(CallTone tone);
    void stop();
    bool hasPlayer() const { return m_player != nullptr; }

    static QString resourceName(CallTone tone);

private:
    QString m_resourceFolder;
    std::shared_ptr<CallSoundOutput> m_output;
    std::unique_ptr<CallSound> m_player;
};

} // namespace tessarin
