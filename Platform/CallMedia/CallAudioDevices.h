#pragma once

namespace tessarin {

// Which of the microphone and the speaker a call's media could open. A missing one does not end
// the call: silence goes out in place of the microphone, and what arrives is not played.
struct CallAudioDevices {
    bool microphone = true;
    bool speaker = true;

    bool operator==(const CallAudioDevices&) const = default;
};

} // namespace tessarin
