#pragma once

#include <QString>

namespace tessarin {

// Shaping text costs about 10 µs a character on the main thread, and eliding measures the whole
// string: previews of a message megabytes long froze the window. A line or two never shows more
// than this many characters, so previews are cut to it before they are elided.
inline constexpr qsizetype previewCharacterLimit = 2000;

// The first `limit` characters of `text`, never splitting a surrogate pair; `ellipsis` is appended
// when something was cut.
QString textHead(const QString& text, qsizetype limit, bool ellipsis = false);

} // namespace tessarin
