/*
 * Adds an SQL function that tells whether a text holds a phrase, by comparing token lists.
 * Registration looks up the built-in trigram tokenizer through the FTS5 interface, creates one
 * instance and hands it to the function as its user data. Each call then tokenizes the text,
 * reuses the phrase's tokens where SQLite still keeps them, and looks for them as an unbroken run.
 */
#include "TessarinStorage/Database/TrigramPhrase.h"

#include "TessarinStorage/Database/DatabaseError.h"
#include "TessarinStorage/Database/FullTextApi.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tessarin::trigramPhrase {

namespace {

using Tokens = std::vector<std::string>;

// One instance of the trigram tokenizer with the options a table declared with
// tokenize='trigram' gets (none).
struct Trigram {
    fts5_tokenizer methods{};
    Fts5Tokenizer* instance = nullptr;

    ~Trigram()
    {
        // The instance is still null when the lookup failed, and then there is nothing to delete.
        if (instance)
            methods.xDelete(instance);
    }
};

// Called by the tokenizer once per token, in text order. The bytes are copied, as the pointer is
// good only during the call, and SQLITE_OK lets the tokenizer go on.
int collect(void* tokens, int /*flags*/, const char* token, int size, int /*start*/, int /*end*/)
{
    static_cast<Tokens*>(tokens)->emplace_back(token, std::size_t(size));
    return SQLITE_OK;
}

int tokenize(Trigram& trigram, int reason, sqlite3_value* value, Tokens& tokens)
{
    // The text is fetched before the byte count, because this call may convert the value to UTF-8
    // and the count must be that of the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return trigram.methods.xTokenize(trigram.instance, &tokens, reason, text ? text : "", sqlite3_value_bytes(value),
                                     &collect);
}

void phraseIn(sqlite3_context* context, int /*count*/, sqlite3_value** values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL || sqlite3_value_type(values[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    auto& trigram = *static_cast<Trigram*>(sqlite3_user_data(context));
    // The phrase is the same for every row of a statement: its tokens are kept with it.
    const auto* phrase = static_cast<const Tokens*>(sqlite3_get_auxdata(context, 1));
    Tokens made;
    if (!phrase) {
        if (const int rc = tokenize(trigram, FTS5_TOKENIZE_QUERY, values[1], made); rc != SQLITE_OK) {
            sqlite3_result_error_code(context, rc);
            return;
        }
        phrase = &made;
        // SQLite may discard the kept data at once, even within this call, so it gets a copy of
        // its own and this row goes on with `made`.
        sqlite3_set_auxdata(context, 1, new Tokens(made), [](void* kept) { delete static_cast<Tokens*>(kept); });
    }
    Tokens text;
    if (const int rc = tokenize(trigram, FTS5_TOKENIZE_DOCUMENT, values[0], text); rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return;
    }
    // "bcde" gives bcd, cde, which follow each other in abc, bcd, cde of "abcde", so the result is
    // 1. The emptiness test is needed because std::search finds an empty phrase at the start of a
    // text that has tokens; "ab" gives no token and must yield 0.
    const bool found =
        !phrase->empty() && std::search(text.begin(), text.end(), phrase->begin(), phrase->end()) != text.end();
    sqlite3_result_int(context, found ? 1 : 0);
}

} // namespace

void registerOn(sqlite3* db)
{
    fts5_api* api = fullTextApi(db);
    auto trigram = std::make_unique<Trigram>();
    void* options = nullptr;
    int rc = api->xFindTokenizer(api, "trigram", &options, &trigram->methods);
    if (rc == SQLITE_OK)
        rc = trigram->methods.xCreate(options, nullptr, 0, &trigram->instance);
    if (rc != SQLITE_OK)
        throw DatabaseError::fromSqlite(rc, "the trigram tokenizer is not available");
    rc = sqlite3_create_function_v2(db, functionName, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, trigram.get(), &phraseIn,
                                    nullptr, nullptr, [](void* state) { delete static_cast<Trigram*>(state); });
    // The function owns the tokenizer from here on, also when it could not be made.
    trigram.release();
    if (rc != SQLITE_OK)
        throw DatabaseError::fromSqlite(rc, sqlite3_errmsg(db));
}

} // namespace tessarin::trigramPhrase
