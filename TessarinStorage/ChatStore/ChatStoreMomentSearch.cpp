// Finding stored posts by their text.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/ChatStore/TextSearch.h"

namespace tessarin {

namespace {

// The text as typed as one FTS5 phrase string: double quotes doubled, the whole quoted.
QString literalPhrase(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Throws SQLite's error when FTS5 refuses the pattern, checked in a private in-memory database.
void checkPhrase(const QString& phrase)
{
    auto scratch = Connection::open(QStringLiteral(":memory:"));
    scratch->execute("CREATE VIRTUAL TABLE probe USING fts5(body)");
    scratch->prepare("SELECT rowid FROM probe WHERE probe MATCH ?").bindAll(phrase).run();
}

} // namespace

std::vector<MomentPostRecord> ChatStore::searchMomentPosts(const QString& query, int limit) const
{
    const QString trimmed = textSearch::trimmed(query);
    if (trimmed.isEmpty())
        return {};
    std::string sql;
    QString argument;
    if (textSearch::usesLike(trimmed)) {
        argument = textSearch::likeContainsPattern(trimmed);
        sql = "SELECT * FROM momentPost"
              " WHERE text LIKE ? ESCAPE '\\'"
              " ORDER BY createdAt DESC, postID DESC"
              " LIMIT ?";
    } else {
        // Unlike the other searches the text is not split into tokens: punctuation and spaces
        // stay as typed, and no operator, column filter or prefix of the user's reaches MATCH.
        argument = literalPhrase(trimmed);
        checkPhrase(argument);
        sql = "SELECT momentPost.*"
              "  FROM momentPost"
              "  JOIN momentPostFTS ON momentPostFTS.rowid = momentPost.rowid"
              " WHERE momentPostFTS MATCH ?"
              " ORDER BY momentPost.createdAt DESC, momentPost.postID DESC"
              " LIMIT ?";
    }
    return read([&](Connection& db) { return db.fetchAll(sql, &readRecord<MomentPostRecord>, argument, rowLimit(limit)); });
}

} // namespace tessarin
