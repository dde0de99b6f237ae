#pragma once

namespace tessarin {

// Horizontal placement of a row narrower than the timeline.
enum class TimelineRowAlignment { leading, trailing, center };

} // namespace tessarin
