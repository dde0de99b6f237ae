/*
 * Shrinks a long waveform to a fixed number of bars, keeping peaks.
 */
#include "Tessarin/Voice/WaveformBars.h"

#include <algorithm>

namespace tessarin {

QByteArray boundedWaveform(const QByteArray& samples)
{
    const qsizetype n = samples.size();
    if (n <= drawnWaveformBars)
        return samples;
    QByteArray bars(drawnWaveformBars, '\0');
    const auto* bytes = reinterpret_cast<const quint8*>(samples.constData());
    for (qsizetype i = 0; i < drawnWaveformBars; ++i) {
        // With more samples than bars no range is empty: of 90 samples, bar 0 covers sample 0 and
        // bar 1 samples 1 and 2.
        const qsizetype start = i * n / drawnWaveformBars;
        const qsizetype end = (i + 1) * n / drawnWaveformBars;
        bars[i] = char(*std::max_element(bytes + start, bytes + end));
    }
    return bars;
}

} // namespace tessarin
