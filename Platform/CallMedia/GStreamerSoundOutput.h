#pragma once

#include "Platform/CallMedia/CallSoundOutput.h"

namespace tessarin {

// Plays WAV files through GStreamer on the given sink ("autoaudiosink" by default).
class GStreamerSoundOutput final : public CallSoundOutput {
public:
    explicit GStreamerSoundOutput(QString sink = QStringLiteral("autoaudiosink"));
    std::unique_ptr<CallSound> load(const QString& path, int loops) override;

private:
    QString m_sink;
};

} // namespace tessarin
