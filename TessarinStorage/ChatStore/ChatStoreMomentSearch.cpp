// Finding stored posts by their text.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/ChatStore/TextSearch.h"

namespace tessarin {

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
        const auto phrase = textSearch::fullTextPhrase(trimmed);
        if (!phrase)
            return {};
        argument = *phrase;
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
