#pragma once

// The shared frame of the store's text searches (messages, favorites, moment posts): the
// query is trimmed; a blank query finds nothing; fewer than 3 characters search with LIKE and
// escaped wildcards; 3 or more search the trigram full-text table for the text as typed, as one phrase.

#include <QString>

#include <optional>

namespace tessarin::textSearch {

// Removes white space and line breaks from both ends.
QString trimmed(const QString& query);

// Whether the trimmed query is short enough for the LIKE branch (fewer than 3 user-perceived characters).
bool usesLike(const QString& trimmedQuery);

// "%" + text with backslash, "%" and "_" escaped by a backslash + "%"; use with ESCAPE '\'.
QString likeContainsPattern(const QString& text);

// The trimmed query as typed, as one quoted MATCH phrase (quotes doubled), or none when FTS5
// does not accept it (then the search finds nothing).
std::optional<QString> fullTextPhrase(const QString& trimmedQuery);

} // namespace tessarin::textSearch
