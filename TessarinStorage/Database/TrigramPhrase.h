#pragma once

// Whether a text holds a phrase, decided exactly as a MATCH of that phrase against a full-text
// table with the trigram tokenizer decides it: the phrase's tokens, one after the other, among
// the text's tokens, both made by SQLite's own trigram tokenizer. It searches the rows that such
// a table does not hold yet.

struct sqlite3;

namespace tessarin::trigramPhrase {

// `trigram_phrase_in(text, phrase)`: 1 when `text` holds `phrase` (the text of the phrase as
// typed, not quoted), 0 otherwise or when either is NULL or the phrase has no token.
inline constexpr const char* functionName = "trigram_phrase_in";

// Makes the function known to the connection.
void registerOn(sqlite3* db);

} // namespace tessarin::trigramPhrase
