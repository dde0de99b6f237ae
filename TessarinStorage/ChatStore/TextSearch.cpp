#include "TessarinStorage/ChatStore/TextSearch.h"

#include "TessarinStorage/Database/Connection.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <sqlite3.h>

namespace tessarin::textSearch {

namespace {

fts5_api* fullTextApi(Connection& db)
{
    fts5_api* api = nullptr;
    Statement statement = db.prepare("SELECT fts5(?1)");
    sqlite3_bind_pointer(statement.handle(), 1, &api, "fts5_api_ptr", nullptr);
    statement.step();
    return api;
}

// FTS5's built-in ascii tokenizer in query mode: runs of ASCII letters and digits and of
// non-ASCII characters, ASCII folded to lower case; colocated synonyms dropped.
QStringList asciiTokens(Connection& db, const QString& text)
{
    fts5_api* api = fullTextApi(db);
    if (!api)
        return {};
    void* userData = nullptr;
    fts5_tokenizer methods{};
    if (api->xFindTokenizer(api, "ascii", &userData, &methods) != SQLITE_OK)
        return {};
    Fts5Tokenizer* tokenizer = nullptr;
    if (methods.xCreate(userData, nullptr, 0, &tokenizer) != SQLITE_OK)
        return {};
    QStringList tokens;
    const QByteArray utf8 = text.toUtf8();
    auto collect = [](void* context, int flags, const char* token, int size, int, int) {
        if (!(flags & FTS5_TOKEN_COLOCATED))
            static_cast<QStringList*>(context)->append(QString::fromUtf8(token, size));
        return SQLITE_OK;
    };
    methods.xTokenize(tokenizer, &tokens, FTS5_TOKENIZE_QUERY, utf8.constData(), int(utf8.size()), collect);
    methods.xDelete(tokenizer);
    return tokens;
}

bool acceptedByFullText(Connection& db, const QString& pattern)
{
    try {
        db.execute("CREATE VIRTUAL TABLE probe USING fts5(body)");
        db.prepare("SELECT rowid FROM probe WHERE probe MATCH ?").bindAll(pattern).run();
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

} // namespace

QString trimmed(const QString& query)
{
    // QString::trimmed covers Unicode white space, line breaks included.
    return query.trimmed();
}

bool usesLike(const QString& trimmedQuery)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmedQuery);
    int characters = 0;
    while (finder.toNextBoundary() != -1) {
        if (++characters >= 3)
            return false;
    }
    return true;
}

QString likeContainsPattern(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

std::optional<QString> fullTextPhrase(const QString& trimmedQuery)
{
    // A private in-memory database: the tokenizer and the pattern check never touch the store.
    auto scratch = Connection::open(QStringLiteral(":memory:"));
    const QStringList tokens = asciiTokens(*scratch, trimmedQuery);
    if (tokens.isEmpty())
        return std::nullopt;
    const QString pattern = QLatin1Char('"') + tokens.join(QLatin1Char(' ')) + QLatin1Char('"');
    if (!acceptedByFullText(*scratch, pattern))
        return std::nullopt;
    return pattern;
}

} // namespace tessarin::textSearch
