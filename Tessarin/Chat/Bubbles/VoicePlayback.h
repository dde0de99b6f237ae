#pragma once

#include <memory>

namespace tessarin {

struct VoiceBubbleState;

// The voice messages of one conversation page play one at a time: starting one pauses the one
// that was playing, where it was. Main thread only.
class VoicePlayback {
public:
    void started(const std::shared_ptr<VoiceBubbleState>& clip);

private:
    std::weak_ptr<VoiceBubbleState> m_playing;
};

} // namespace tessarin
