#pragma once

#include <QString>

namespace tessarin {

// Shaping text costs about 10 µs a character on the main thread, and eliding measures the whole
// string: previews of a message megabytes long froze the window. A line or two never shows more
// than this many characters, so previews are cut to it before they are elided.
inline constexpr qsizetype previewCharacterLimit = 2000;

// Laying text out costs about 10 µs a character on the main thread, several times per row: a text
// of megabytes froze the window for minutes. A text shown whole (a message, a moment and its
// comments, a name) shows at most this many characters; copying it still copies all of it.
inline constexpr qsizetype shownCharacterLimit = 10000;

// At most `limit` UTF-16 units of `text`, the measure of what laying it out costs, cut where one
// character ends: never inside a surrogate pair, an emoji sequence or a letter and its marks. Only
// a single character longer than the limit (a letter under thousands of marks) is cut inside its
// marks. `ellipsis` appends "…" when something was cut.
QString textHead(const QString& text, qsizetype limit, bool ellipsis = false);

// How many UTF-16 units at the start of `text` lay out within `limit` characters' cost. A
// character drawn from the colour emoji font costs as much as `emojiCharacterCost` letters: Qt
// loads its bitmap again at every shaping, and a message of 3,000 emoji took half a second to
// size and as long again to paint. Previews of a line or two keep counting units: a joined
// sequence costs as little as one emoji while it counts its pictographs.
inline constexpr qsizetype emojiCharacterCost = 20;
qsizetype unitsWithinCost(const QString& text, qsizetype limit);

// A text cut to the shown limit, with an ellipsis when something was cut.
inline QString shownText(const QString& text)
{
    return textHead(text, unitsWithinCost(text, shownCharacterLimit), true);
}

// A text cut to the preview limit, for a line or two that are elided: eliding lays the whole
// string out, and a name or a message can be 100,000 characters long.
inline QString linePreview(const QString& text)
{
    return textHead(text, previewCharacterLimit);
}

// A text cut to the preview limit, with an ellipsis when something was cut, for a label: a label
// lays its whole text out at every relayout, and a name from a server can be any length.
inline QString labelPreview(const QString& text)
{
    return textHead(text, previewCharacterLimit, true);
}

} // namespace tessarin
