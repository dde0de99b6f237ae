#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

class QGlyphRun;
class QPainter;
class QPointF;
class QRectF;

namespace tessarin {

// Qt keeps no cache of the colour emoji font's scaled pictures: it loads an emoji's picture again
// at every shaping (~0.15 ms), and a row of 500 took 80 ms to lay out. Laid out with stand-ins,
// a colour emoji is an empty glyph of a font of ours that takes its room (its advance, ascent and
// descent as Qt lays the emoji out) and is drawn over it afterwards from Qt's glyph cache.
//
// Sets the layout's text with stand-ins for its colour emoji of one code point, where the emoji
// font draws them at a stand-in's room, and makes each other colour emoji an item of its own (see
// shapeEmojiApart). The stand-ins are characters no other font has, which break lines as emoji
// do; a text in other than the plain left-to-right scripts (see isPlainLeftToRight) keeps its
// emoji, and so does an emoji under one of `formats`, which are set beside. Before beginLayout.
void layOutEmojiAsStandIns(QTextLayout& layout, const QList<QTextLayout::FormatRange>& formats = {});

// How a layout that can do either lays out colour emoji: as Qt does, or as stand-ins, which its
// drawer then draws over.
enum class ColourEmoji { byQt, asStandIns };

// The text that a text holding stand-ins stands for.
QString withoutStandIns(QString text);

// Draws the emoji for the stand-ins among `run`'s glyphs, drawn at `position` (as
// QPainter::drawGlyphRun draws them); nothing for other glyphs.
void drawStandInEmoji(QPainter& painter, const QPointF& position, const QGlyphRun& run);
// The same for the lines of `layout` drawn at `position` (as QTextLayout::draw draws them), those
// that reach into `clip` where it is given.
void drawStandInEmoji(QPainter& painter, const QPointF& position, const QTextLayout& layout, const QRectF& clip);

} // namespace tessarin
