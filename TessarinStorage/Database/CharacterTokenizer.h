#pragma once

// A full-text tokenizer for one- and two-character searches: a text is indexed as every character
// on its own and every pair of neighbouring characters. Characters are read exactly as SQLite's
// LIKE reads them (its lenient UTF-8 reading, ASCII letters folded to lower case), so a text that
// LIKE finds always holds the tokens of the searched text.
//
// In a query every quoted string is one token: the characters of the string, one or two of them.

#include <QString>

#include <optional>

struct sqlite3;

namespace tessarin::characterTokenizer {

// The name to give as the tokenize option of an fts5 table.
inline constexpr const char* name = "character_pairs";

// Makes the tokenizer known to the connection; every connection that writes an indexed table needs it.
void registerOn(sqlite3* db);

// A MATCH expression for the texts that may contain `text`: the text itself when it is one
// character, else all of its neighbouring pairs. None for an empty text or one holding U+0000,
// which a query string cannot carry.
std::optional<QString> candidatesMatch(const QString& text);

} // namespace tessarin::characterTokenizer
