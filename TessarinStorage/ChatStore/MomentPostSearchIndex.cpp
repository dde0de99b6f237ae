#include "TessarinStorage/ChatStore/MomentPostSearchIndex.h"

#include "TessarinStorage/ChatStore/Records/RecordStatements.h"
#include "TessarinStorage/Database/Connection.h"

#include <string>

namespace tessarin::momentPostSearchIndex {

namespace {

constexpr const char* mark = "(SELECT indexedThrough FROM momentPostFTSMark)";

} // namespace

void indexInBatches(Connection& db)
{
    // Until now every post was indexed as it was stored.
    for (const char* trigger : {"__momentPostFTS_ai", "__momentPostFTS_ad", "__momentPostFTS_au"})
        db.execute(std::string("DROP TRIGGER ") + trigger);
    db.execute("CREATE TABLE momentPostFTSMark (id INTEGER PRIMARY KEY CHECK (id = 1), indexedThrough INTEGER NOT NULL)");
    db.execute("INSERT INTO momentPostFTSMark (id, indexedThrough) VALUES (1, COALESCE((SELECT MAX(rowid) FROM momentPost), 0))");
    const std::string insertNew = "INSERT INTO momentPostFTS(rowid, text) VALUES (new.rowid, new.text);";
    const std::string deleteOld =
        "INSERT INTO momentPostFTS(momentPostFTS, rowid, text) VALUES ('delete', old.rowid, old.text);";
    // Only posts the index holds, or one stored with a rowid at or below the mark (freed by
    // deleting the newest post), reach the index at once; a post's rowid never changes.
    db.execute(std::string("CREATE TRIGGER __momentPostFTS_ai AFTER INSERT ON momentPost WHEN new.rowid <= ") + mark
               + " BEGIN " + insertNew + " END");
    db.execute(std::string("CREATE TRIGGER __momentPostFTS_ad AFTER DELETE ON momentPost WHEN old.rowid <= ") + mark
               + " BEGIN " + deleteOld + " END");
    db.execute(std::string("CREATE TRIGGER __momentPostFTS_au AFTER UPDATE ON momentPost WHEN old.rowid <= ") + mark
               + " BEGIN " + deleteOld + " " + insertNew + " END");
}

void lowerMarkToNewestPost(Connection& db)
{
    // No post above the newest one exists, so the index holds none there either.
    db.execute("UPDATE momentPostFTSMark SET indexedThrough = COALESCE((SELECT MAX(rowid) FROM momentPost), 0)"
               " WHERE indexedThrough > COALESCE((SELECT MAX(rowid) FROM momentPost), 0)");
}

void indexWaitingPostsIfMany(Connection& db)
{
    // Rowids above the mark bound the waiting posts from above: a few deleted ones only make the
    // batch come a little early.
    const qint64 waiting =
        db.fetchValue<qint64>(std::string("SELECT COALESCE(MAX(rowid), 0) - ") + mark + " FROM momentPost").value_or(0);
    if (waiting >= kMostPostsWaiting)
        indexWaitingPosts(db);
}

void indexWaitingPosts(Connection& db)
{
    db.execute(std::string("INSERT INTO momentPostFTS(rowid, text) SELECT rowid, text FROM momentPost WHERE rowid > ")
               + mark);
    db.execute("UPDATE momentPostFTSMark SET indexedThrough = COALESCE((SELECT MAX(rowid) FROM momentPost), 0)"
               " WHERE indexedThrough < COALESCE((SELECT MAX(rowid) FROM momentPost), 0)");
}

std::vector<MomentPostRecord> search(Connection& db, const QString& phrase, const QString& quotedPhrase, qint64 limit)
{
    // The index and the waiting posts never share a post; in one statement, both are read in
    // the same snapshot.
    return db.fetchAll(std::string("SELECT * FROM (\n"
                                   "  SELECT momentPost.*\n"
                                   "    FROM momentPost\n"
                                   "    JOIN momentPostFTS ON momentPostFTS.rowid = momentPost.rowid\n"
                                   "   WHERE momentPostFTS MATCH ?1\n"
                                   "  UNION ALL\n"
                                   "  SELECT * FROM momentPost WHERE rowid > ")
                           + mark + " AND trigram_phrase_in(text, ?2))\n"
                                    " ORDER BY createdAt DESC, postID DESC\n"
                                    " LIMIT ?3",
                       &readRecord<MomentPostRecord>, quotedPhrase, phrase, limit);
}

} // namespace tessarin::momentPostSearchIndex
