/*
 * Gives FTS5 a tokenizer that splits text into characters and neighbouring pairs, and builds the
 * MATCH expression that looks for the same tokens. Indexing and querying both decode with
 * characters() and encode with appendValue(), so a change to either leaves existing index entries
 * out of step with new queries. registerOn() has to run on a connection before a table using the
 * tokenizer is written or searched there. A match only yields candidates, because the pairs may
 * stand apart in the text.
 */
#include "TessarinStorage/Database/CharacterTokenizer.h"

#include "TessarinStorage/Database/DatabaseError.h"
#include "TessarinStorage/Database/FullTextApi.h"

#include <QStringList>

#include <sqlite3.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin::characterTokenizer {

namespace {

// start and end are byte offsets into the source text, end exclusive; value is already folded to
// lower case.
struct Character {
    std::uint32_t value;
    int start;
    int end;
};

// One character as SQLite's LIKE reads it: a lead byte and every continuation byte after it;
// overlong forms, surrogates and U+FFFE/U+FFFF read as U+FFFD.
std::vector<Character> characters(const unsigned char* text, int size)
{
    std::vector<Character> out;
    int at = 0;
    while (at < size) {
        const int start = at;
        std::uint32_t c = text[at++];
        // A continuation byte without a lead byte fails both tests and stays a character of its
        // own, with its raw value.
        if (c >= 0xc0) {
            static constexpr unsigned char leadBits[64] = {
                0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
                0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
                0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
                0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
            };
            c = leadBits[c - 0xc0];
            // The bytes E5 93 88 go from 0x05 to 0x153 to 0x54C8. The size check comes first, so a
            // sequence cut off at the end of the text is not read past.
            while (at < size && (text[at] & 0xc0) == 0x80)
                c = (c << 6) + (0x3f & text[at++]);
            if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
                c = 0xFFFD;
        } else if (c >= 'A' && c <= 'Z') {
            c += 'a' - 'A';
        }
        out.push_back({c, start, at});
    }
    return out;
}

// A character's value as bytes that are never zero and never the start of another value's bytes:
// ASCII as itself, anything else as a length byte and 7-bit groups.
void appendValue(std::string& token, std::uint32_t value)
{
    if (value >= 1 && value < 0x80) {
        token.push_back(char(value));
        return;
    }
    // 0x54C8 needs three 7-bit groups and becomes 83 81 A9 C8. Zero becomes 81 80, and five groups
    // hold any 32-bit value.
    int groups = 1;
    while (groups < 5 && (value >> (7 * groups)) != 0)
        ++groups;
    token.push_back(char(0x80 | groups));
    for (int g = groups - 1; g >= 0; --g)
        token.push_back(char(0x80 | ((value >> (7 * g)) & 0x7f)));
}

struct Tokenizer {};

int create(void*, const char**, int, Fts5Tokenizer** out)
{
    // The tokenizer has no state, so all tables share one object and destroy() has nothing to
    // free.
    static Tokenizer shared;
    *out = reinterpret_cast<Fts5Tokenizer*>(&shared);
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer*) {}

int tokenize(Fts5Tokenizer*, void* context, int flags, const char* text, int size,
             int (*addToken)(void*, int, const char*, int, int, int))
{
    const std::vector<Character> chars = characters(reinterpret_cast<const unsigned char*>(text), size);
    if (chars.empty())
        return SQLITE_OK;
    std::string token;
    // The query string becomes a single token: "ab" equals the pair token stored for a and b.
    // Three characters would make a token that indexing never stores.
    if (flags & FTS5_TOKENIZE_QUERY) {
        for (const Character& c : chars)
            appendValue(token, c.value);
        return addToken(context, 0, token.data(), int(token.size()), 0, size);
    }
    // "abc" gives a, ab, b, bc, c. A nonzero result from addToken ends the loop and goes back to
    // FTS5 unchanged.
    for (std::size_t i = 0; i < chars.size(); ++i) {
        token.clear();
        appendValue(token, chars[i].value);
        if (const int rc = addToken(context, 0, token.data(), int(token.size()), chars[i].start, chars[i].end))
            return rc;
        if (i + 1 == chars.size())
            break;
        appendValue(token, chars[i + 1].value);
        if (const int rc = addToken(context, 0, token.data(), int(token.size()), chars[i].start, chars[i + 1].end))
            return rc;
    }
    return SQLITE_OK;
}

QString quoted(std::string_view utf8)
{
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // FTS5 reads a doubled quote inside a string as one quote, so a searched quote cannot end the
    // string early.
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

void registerOn(sqlite3* db)
{
    fts5_api* api = fullTextApi(db);
    static fts5_tokenizer tokenizer{&create, &destroy, &tokenize};
    const int rc = api->xCreateTokenizer(api, name, nullptr, &tokenizer, nullptr);
    if (rc != SQLITE_OK)
        throw DatabaseError::fromSqlite(rc, sqlite3_errmsg(db));
}

std::optional<QString> candidatesMatch(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty() || utf8.contains('\0'))
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.constData());
    const std::vector<Character> chars = characters(bytes, int(utf8.size()));
    const auto piece = [&](const Character& from, const Character& to) {
        return std::string_view(utf8.constData() + from.start, std::size_t(to.end - from.start));
    };
    if (chars.size() == 1)
        return quoted(piece(chars[0], chars[0]));
    // The same pair twice ("哈哈哈") is asked for once.
    std::set<std::string> seen;
    QStringList pairs;
    // Pairs are compared by folded value: "abAB" gives ab, bA and AB, and the last is dropped
    // because its key equals the first.
    for (std::size_t i = 0; i + 1 < chars.size(); ++i) {
        std::string key;
        appendValue(key, chars[i].value);
        appendValue(key, chars[i + 1].value);
        if (seen.insert(key).second)
            pairs.push_back(quoted(piece(chars[i], chars[i + 1])));
    }
    // "abc" asks for "ab" AND "bc", which a text such as "bc ab" also satisfies.
    return pairs.join(QStringLiteral(" AND "));
}

} // namespace tessarin::characterTokenizer
