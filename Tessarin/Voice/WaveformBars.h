#pragma once

#include <QByteArray>

namespace tessarin {

// A recording carries 60 bars, and no bubble draws more. A peer can send any number (380,000
// bars took seconds per paint), so a longer waveform is reduced to that many, each bar the
// loudest of the samples it covers.
inline constexpr int drawnWaveformBars = 60;

QByteArray boundedWaveform(const QByteArray& samples);

} // namespace tessarin
