#pragma once

namespace tessarin {

// The microphone modes a system may offer for calls.
enum class MicrophoneMode { standard = 0, wideSpectrum = 1, voiceIsolation = 2 };

// The system's microphone-mode setting and its panel. This desktop has neither: without one the
// mode reads as standard and there is no panel to offer.
class MicrophoneModeSystem {
public:
    virtual ~MicrophoneModeSystem() = default;
    virtual MicrophoneMode activeMode() const = 0;
    virtual bool hasPanel() const = 0;
    // Opens the system's panel; the choice made there shows at the next read of the mode.
    virtual void showPanel() = 0;
};

} // namespace tessarin
