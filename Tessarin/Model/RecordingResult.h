#pragma once

#include <QByteArray>
#include <QUrl>

namespace tessarin {

// A finished voice recording: the temporary audio file, its length and its 60-byte waveform.
struct RecordingResult {
    QUrl url;
    qint64 durationMs = 0;
    QByteArray waveform;
    friend bool operator==(const RecordingResult&, const RecordingResult&) = default;
};

} // namespace tessarin
