#pragma once

#include <memory>

namespace tessarin {

struct VoiceBubbleState;

// The voice messages of one conversation page play one at a time: starting one pauses the one
// that was playing, where it was. Main thread only.
class VoicePlayback {
public:
    void started(const std::shared_ptr<VoiceBubbleState>& clip);
    // A press asked for this clip. One whose player is still being made starts once it is ready
    // only if no other was asked for meanwhile: the last press wins.
    void requested(const std::shared_ptr<VoiceBubbleState>& clip) { m_requested = clip; }
    bool isLastRequested(const std::shared_ptr<VoiceBubbleState>& clip) const { return m_requested.lock() == clip; }

private:
    std::weak_ptr<VoiceBubbleState> m_playing;
    std::weak_ptr<VoiceBubbleState> m_requested;
};

} // namespace tessarin
