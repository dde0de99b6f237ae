#pragma once

#include <QString>

// Limits on names and tags count characters as the user sees them (grapheme clusters), so an
// emoji made of several code points is one character.
namespace tessarin::UserCharacters {

qsizetype count(const QString& text);
// The first `limit` characters of the text.
QString left(const QString& text, qsizetype limit);

} // namespace tessarin::UserCharacters
