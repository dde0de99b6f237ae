#pragma once

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>

#include <functional>

namespace tessarin {

// Measuring or laying out a text costs about its length, but a line or two of it only ever show
// its start: a peer's quoted message of half a megabyte was shaped whole on every size query.
// These work on a head of the text that surely fills the room and give what the whole text gives.

// The letters at a head's end can be shaped differently from the same letters inside the text (a
// joined form, a kerning pair): a result is taken from a head only when this much of the head lies
// beyond what the result depends on.
inline constexpr qsizetype headMargin = 32;

// Calls `tryHead` with longer and longer heads of `text`, each cut where a character ends: about
// `firstLength` UTF-16 units, then twice as many each time, until it accepts one or the head is all
// of `text` (`whole`, which it must accept).
void tryHeads(const QString& text, qsizetype firstLength, const std::function<bool(const QString& head, bool whole)>& tryHead);

// About how many UTF-16 units of `text` fill `width` on one line, guessed from the advance of its
// start (a line holds three times as many letters as emoji); a first length for tryHeads.
qsizetype lengthFilling(const QFontMetrics& metrics, const QString& text, double width);

// `metrics.elidedText(withoutLineBreaks(linePreview(text)), Qt::ElideRight, width)`, measuring only
// what fills the width.
QString elidedLine(const QFontMetrics& metrics, const QString& text, int width);
QString elidedLine(const QFontMetricsF& metrics, const QString& text, double width);
// `metrics.elidedText(text, Qt::ElideRight, width)`, measuring only what fills the width.
QString elidedRight(const QFontMetricsF& metrics, const QString& text, double width);

// The widest a label asks to be for its text: no screen is wider, and a longer text is not
// measured beyond it.
inline constexpr int widestLabelHint = 8192;

// The text's advance on one line when it is less than `limit`, otherwise at least `limit`. Texts
// longer than the preview limit are measured as their preview.
int advanceUpTo(const QFontMetrics& metrics, const QString& text, int limit);
double advanceUpTo(const QFontMetricsF& metrics, const QString& text, double limit);

} // namespace tessarin
