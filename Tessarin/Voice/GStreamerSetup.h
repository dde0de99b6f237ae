#pragma once

// Included after GStreamer's own headers.

#include <mutex>

namespace tessarin {

// The media library is set up once per process, on first use.
inline void initialiseGStreamer()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// How long a state change of a voice pipeline may take.
inline constexpr GstClockTime voicePipelineWait = 3 * GST_SECOND;

} // namespace tessarin
