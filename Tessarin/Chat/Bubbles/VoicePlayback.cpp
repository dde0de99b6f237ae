/*
 * Swaps in the newly started clip and pauses the previous one if it still exists, differs and is
 * playing.
 */
#include "Tessarin/Chat/Bubbles/VoicePlayback.h"

#include "Tessarin/Chat/Bubbles/VoiceBubbleState.h"

#include <utility>

namespace tessarin {

void VoicePlayback::started(const std::shared_ptr<VoiceBubbleState>& clip)
{
    const std::shared_ptr<VoiceBubbleState> before = std::exchange(m_playing, clip).lock();
    if (before && before != clip && before->isPlaying)
        before->pause();
}

} // namespace tessarin
