#include "TessarinStorage/ChatStore/TextSearch.h"

#include "TessarinStorage/Database/Connection.h"

#include <QTextBoundaryFinder>

namespace tessarin::textSearch {

namespace {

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
    // The text stays as typed: the index is of trigrams, so splitting the query into words would
    // drop the punctuation the stored text has ("B-50" has the trigrams "b-5" and "-50", never
    // "b 50"). Doubled quotes keep any quote, operator, column filter or star plain text.
    QString escaped = trimmedQuery;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const QString pattern = QLatin1Char('"') + escaped + QLatin1Char('"');
    // A private in-memory database: the pattern check never touches the store.
    auto scratch = Connection::open(QStringLiteral(":memory:"));
    if (!acceptedByFullText(*scratch, pattern))
        return std::nullopt;
    return pattern;
}

} // namespace tessarin::textSearch
