#pragma once

#include <QString>

// Limits on names and tags count characters as the user sees them (grapheme clusters), so an
// emoji made of several code points is one character.
namespace tessarin::UserCharacters {

qsizetype count(const QString& text);
// The first `limit` characters of the text.
QString left(const QString& text, qsizetype limit);
// At most `units` UTF-16 units of the text, the measure of what laying it out costs, cut where a
// character ends: never inside a surrogate pair, an emoji sequence or a letter and its marks. Only
// a single character longer than that (a letter under thousands of marks) is cut inside its marks.
QString headWithin(const QString& text, qsizetype units);

} // namespace tessarin::UserCharacters
