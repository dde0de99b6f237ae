#pragma once

#include <QByteArray>
#include <QString>

namespace tessarin {

// The room one glyph of a font takes, in units of `unitsPerEm`.
struct GlyphRoom {
    int unitsPerEm = 0;
    int ascent = 0;
    int descent = 0;
    int leading = 0;
    int advance = 0;
};

// A TrueType font named `family` whose characters first … first + count - 1 are glyphs that draw
// nothing and take `room` each, glyph 1 + n for character first + n: laid out in its place, a
// glyph that is costly to shape leaves the same room, and what stands there is told by its glyph.
QByteArray standInFont(const QString& family, const GlyphRoom& room, char32_t first, int count);

} // namespace tessarin
