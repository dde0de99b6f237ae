// Finding stored posts by their text.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/ChatStore/MomentPostSearchIndex.h"
#include "TessarinStorage/ChatStore/TextSearch.h"

namespace tessarin {

// Searches by one of two routes, a LIKE scan or the full-text index, as textSearch decides from
// the trimmed query. A blank query finds nothing rather than every post.
std::vector<MomentPostRecord> ChatStore::searchMomentPosts(const QString& query, int limit) const
{
    const QString trimmed = textSearch::trimmed(query);
    if (trimmed.isEmpty())
        return {};
    if (textSearch::usesLike(trimmed)) {
        const QString pattern = textSearch::likeContainsPattern(trimmed);
        return read([&](Connection& db) {
            // ESCAPE makes the backslash the escape character, so a % or _ escaped in the pattern
            // matches literally.
            return db.fetchAll("SELECT * FROM momentPost"
                               " WHERE text LIKE ? ESCAPE '\\'"
                               " ORDER BY createdAt DESC, postID DESC"
                               " LIMIT ?",
                               &readRecord<MomentPostRecord>, pattern, rowLimit(limit));
        });
    }
    // Without a usable phrase the index cannot be asked, and the result is empty.
    const auto phrase = textSearch::fullTextPhrase(trimmed);
    if (!phrase)
        return {};
    return read([&](Connection& db) { return momentPostSearchIndex::search(db, trimmed, *phrase, rowLimit(limit)); });
}

} // namespace tessarin
