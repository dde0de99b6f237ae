#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

#include <functional>
#include <optional>

namespace tessarin {

// Qt shapes a layout's text one item at a time, and a run of colour emoji is one item: a line of
// a name of 1,000 emoji shaped all of them, and Qt loads a colour emoji's picture again at every
// shaping (~0.15 ms an emoji). Each colour emoji is made an item of its own here, by formats that
// change nothing, so a layout shapes only the emoji its lines reach. Emoji are shaped apart from
// their neighbours anyway (another font), so nothing drawn changes. `formats` are set beside.
void shapeEmojiApart(QTextLayout& layout, const QList<QTextLayout::FormatRange>& formats = {});

// The colour emoji font's planes (pictographs, symbols, regional indicators): no other font draws
// their characters, and their sequences (joined, toned, flags) are one grapheme each.
inline constexpr char32_t firstColourEmoji = 0x1F000;
inline constexpr char32_t lastColourEmoji = 0x1FAFF;
bool isColourEmojiCharacter(char32_t c);

// A width as Qt's text engine measures it, in 1/64 of a pixel rounded to the nearest.
double inLayoutUnits(double width);

// Left to right, without bidi controls, in scripts whose letters keep their forms beside any
// neighbour (Latin, Greek, Cyrillic, Chinese, Japanese, Korean, and the common characters:
// digits, punctuation, emoji): a part of a laid-out line is drawn where and as that line draws
// it, without shaping it again.
bool isPlainLeftToRight(const QString& text);

// Where QFontMetricsF::elidedText(text.mid(from, to - from), Qt::ElideRight, width) ends the
// part it keeps before "…", for a part that does not fit `width`; `ellipsis` is the advance of
// "…". `advanceTo(at)` is the advance of text[from, at) as laid out; none when the layout did not
// reach `at`, and then no end either, nor when Qt would join "…" to the text or leave the line
// empty (no room for "…").
std::optional<qsizetype> elidedEnd(const QString& text, qsizetype from, qsizetype to, double width, double ellipsis,
                                   const std::function<std::optional<double>(qsizetype at)>& advanceTo);

} // namespace tessarin
