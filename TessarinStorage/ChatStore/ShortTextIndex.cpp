#include "TessarinStorage/ChatStore/ShortTextIndex.h"

#include "TessarinStorage/ChatStore/Records/RecordStatements.h"
#include "TessarinStorage/Database/CharacterTokenizer.h"
#include "TessarinStorage/Database/Connection.h"

#include <algorithm>
#include <limits>
#include <string>

namespace tessarin::shortTextIndex {

namespace {

// Rowids take the low 32 bits of a key; a row with a larger rowid is never indexed and always
// belongs to the tail.
constexpr qint64 kRowidBound = qint64(1) << 32;
constexpr int kTimeShift = 11;
constexpr qint64 kNoFloor = std::numeric_limits<qint64>::min();

// The key of row `r` ("new" or "old"): the send time in steps, clamped to 31 bits, then the rowid.
std::string key(const char* r)
{
    return std::string("((MIN(MAX(") + r + ".sentAt, 0) >> " + std::to_string(kTimeShift) + ", 2147483647) << 32) | "
        + r + ".rowid)";
}

// Whether row `r` has an entry: a body to search, and a rowid the index covers (at or above the
// floor, and below `ceiling` unless that is empty).
std::string indexed(const char* r, const std::string& ceiling)
{
    std::string covered = std::string(r) + ".body IS NOT NULL AND " + r + ".recalled = 0 AND " + r
        + ".rowid < 4294967296 AND " + r + ".rowid >= (SELECT floor FROM messageShortTextFloor)";
    if (!ceiling.empty())
        covered += std::string(" AND ") + r + ".rowid < " + ceiling;
    return covered;
}

// The triggers that keep the entries of covered rows in step with `message`; an insert is
// indexed only when `insertedWhen` holds.
void createTriggers(Connection& db, const std::string& ceiling, const std::string& insertedWhen)
{
    const std::string insertNew = "INSERT INTO messageShortText(rowid, body) SELECT " + key("new") + ", new.body WHERE "
        + indexed("new", ceiling) + ";";
    const std::string deleteOld = "INSERT INTO messageShortText(messageShortText, rowid, body) SELECT 'delete', "
        + key("old") + ", old.body WHERE " + indexed("old", ceiling) + ";";
    db.execute("CREATE TRIGGER __messageShortText_ai AFTER INSERT ON message " + insertedWhen + " BEGIN " + insertNew
               + " END");
    db.execute("CREATE TRIGGER __messageShortText_ad AFTER DELETE ON message BEGIN " + deleteOld + " END");
    db.execute("CREATE TRIGGER __messageShortText_au AFTER UPDATE OF body, recalled, sentAt ON message BEGIN " + deleteOld
               + " " + insertNew + " END");
}

qint64 stepOf(qint64 key) { return key >> 32; }

// The key the triggers give a row; the same formula as `key` above.
qint64 keyOf(qint64 sentAt, qint64 rowid)
{
    return (std::min(std::max(sentAt, qint64(0)) >> kTimeShift, qint64(2147483647)) << 32) | rowid;
}

struct Range {
    qint64 floor = kNoFloor;
    qint64 ceiling = 0;
    // The first rowid of the tail.
    qint64 tailStart() const { return std::min(ceiling, kRowidBound); }
};

Range indexedRange(Connection& db)
{
    return db
        .fetchOne("SELECT floor, ceiling FROM messageShortTextFloor",
                  [](const Statement& s) { return Range{s.get<qint64>(0), s.get<qint64>(1)}; })
        .value_or(Range{});
}

struct Hit {
    qint64 sentAt;
    qint64 rowid;
    qint64 step() const { return stepOf(keyOf(sentAt, rowid)); }
};

} // namespace

void create(Connection& db)
{
    std::string table = "CREATE VIRTUAL TABLE messageShortText USING fts5(body, tokenize='";
    table += characterTokenizer::name;
    table += "', content='', detail=none, columnsize=0)";
    db.execute(table);
    // Rows below the floor are not indexed yet; an empty table has nothing to wait for.
    db.execute("CREATE TABLE messageShortTextFloor (id INTEGER PRIMARY KEY CHECK (id = 1), floor INTEGER NOT NULL)");
    db.execute("INSERT INTO messageShortTextFloor VALUES (1, COALESCE((SELECT MAX(rowid) + 1 FROM message), ?))",
               kNoFloor);
    // At first every row stored was indexed in its own commit (until indexAfterCommits).
    createTriggers(db, {}, {});
}

void indexAfterCommits(Connection& db)
{
    // Until now every row at or above the floor was indexed as it was stored.
    for (const char* trigger : {"__messageShortText_ai", "__messageShortText_ad", "__messageShortText_au"})
        db.execute(std::string("DROP TRIGGER ") + trigger);
    db.execute("ALTER TABLE messageShortTextFloor ADD COLUMN ceiling INTEGER NOT NULL DEFAULT 0");
    // Never below the floor, so no row is both waiting below the floor and in the tail.
    db.execute("UPDATE messageShortTextFloor\n"
               "SET ceiling = MAX(floor, MIN(COALESCE((SELECT MAX(rowid) + 1 FROM message), 1), ?))",
               kRowidBound);
    // A row stored below the ceiling takes a rowid the index covers (one freed by deleting the
    // newest row): only such a row is indexed as it is stored.
    const std::string ceiling = "(SELECT ceiling FROM messageShortTextFloor)";
    createTriggers(db, ceiling, "WHEN new.rowid < " + ceiling);
}

bool indexOlderRows(Connection& db, int rows)
{
    const std::optional<qint64> floor = db.fetchValue<qint64>("SELECT floor FROM messageShortTextFloor");
    if (!floor || *floor == kNoFloor)
        return true;
    const std::optional<qint64> lowest = db.fetchValue<qint64>(
        "SELECT rowid FROM message WHERE rowid < ? ORDER BY rowid DESC LIMIT 1 OFFSET ?", *floor, std::max(rows, 1) - 1);
    const qint64 next = lowest.value_or(kNoFloor);
    db.execute("INSERT INTO messageShortText(rowid, body)\n"
               "SELECT " + key("m") + ", m.body FROM message AS m\n"
               "WHERE m.rowid >= ? AND m.rowid < ? AND m.rowid < 4294967296 AND m.body IS NOT NULL AND m.recalled = 0",
               next, *floor);
    db.execute("UPDATE messageShortTextFloor SET floor = ?", next);
    return !lowest;
}

bool indexNewerRows(Connection& db, int rows)
{
    const qint64 ceiling = indexedRange(db).ceiling;
    if (ceiling >= kRowidBound)
        return true;
    const std::optional<qint64> highest =
        db.fetchValue<qint64>("SELECT rowid FROM message WHERE rowid >= ? AND rowid < ? ORDER BY rowid LIMIT 1 OFFSET ?",
                              ceiling, kRowidBound, std::max(rows, 1) - 1);
    const qint64 next = highest ? *highest + 1
                                : std::clamp(db.fetchValue<qint64>("SELECT MAX(rowid) + 1 FROM message").value_or(ceiling),
                                             ceiling, kRowidBound);
    if (next == ceiling)
        return true;
    db.execute("INSERT INTO messageShortText(rowid, body)\n"
               "SELECT " + key("m") + ", m.body FROM message AS m\n"
               "WHERE m.rowid >= ? AND m.rowid < ? AND m.body IS NOT NULL AND m.recalled = 0",
               ceiling, next);
    db.execute("UPDATE messageShortTextFloor SET ceiling = ?", next);
    return !highest;
}

Tail unindexedTail(Connection& db, int most)
{
    const qint64 start = indexedRange(db).tailStart();
    Tail tail;
    tail.rows = int(db.fetchValue<qint64>("SELECT count(*) FROM (SELECT 1 FROM message WHERE rowid >= ? AND rowid < ?"
                                          " LIMIT ?)",
                                          start, kRowidBound, most)
                        .value_or(0));
    tail.newestRowid = db.fetchValue<qint64>("SELECT MAX(rowid) FROM message").value_or(0);
    return tail;
}

bool isComplete(Connection& db)
{
    const Range range = indexedRange(db);
    return range.floor == kNoFloor
        && !db.fetchValue<qint64>("SELECT rowid FROM message WHERE rowid >= ? LIMIT 1", range.tailStart());
}

std::optional<std::vector<MessageRecord>> search(Connection& db, const QString& text, const QString& likePattern,
                                                 int limit)
{
    const std::optional<QString> match = characterTokenizer::candidatesMatch(text);
    if (!match)
        return std::nullopt;
    const Range range = indexedRange(db);
    if (range.floor != kNoFloor
        || db.fetchValue<qint64>("SELECT rowid FROM message WHERE rowid >= ? ORDER BY rowid LIMIT 1 OFFSET ?",
                                 range.tailStart(), kLongestScannedTail))
        return std::nullopt;
    limit = std::max(limit, 0);
    // The tail is read in this same snapshot as the index, so a row is found in exactly one of them.
    std::vector<Hit> tail = db.fetchAll("SELECT sentAt, rowid FROM message NOT INDEXED\n"
                                        "WHERE rowid >= ? AND body LIKE ? ESCAPE '\\' AND recalled = 0",
                                        [](const Statement& s) { return Hit{s.get<qint64>(0), s.get<qint64>(1)}; },
                                        range.tailStart(), likePattern);
    std::sort(tail.begin(), tail.end(), [](const Hit& a, const Hit& b) { return a.step() > b.step(); });
    std::vector<Hit> hits;
    // Candidates come newest step first; a row holding every pair of the text can still miss it
    // ("aba" holds "ab" and "ba" but not "abab"), and the LIKE decides. Only the times are read
    // here: the last step can hold many more hits than the limit.
    Statement candidates = db.prepare("SELECT rowid FROM messageShortText WHERE messageShortText MATCH ?\n"
                                      "ORDER BY rowid DESC");
    candidates.bindAll(*match);
    qint64 lastStep = 0;
    std::size_t tailNewer = 0; // the tail's hits of a later step than the candidate's
    while (limit > 0 && candidates.step()) {
        const qint64 candidate = candidates.get<qint64>(0);
        while (tailNewer < tail.size() && tail[tailNewer].step() > stepOf(candidate))
            ++tailNewer;
        // Every later candidate is older than the hits counted here: of a later step than its own.
        if ((hits.empty() || stepOf(candidate) < lastStep) && hits.size() + tailNewer >= std::size_t(limit))
            break;
        const qint64 rowid = candidate & (kRowidBound - 1);
        if (rowid >= range.tailStart())
            continue;
        const std::optional<qint64> sentAt =
            db.fetchValue<qint64>("SELECT sentAt FROM message WHERE rowid = ? AND body LIKE ? ESCAPE '\\' AND recalled = 0",
                                  rowid, likePattern);
        // An entry left behind by a write that bypassed the triggers names a row under another
        // key: the row is found under its own.
        if (sentAt && keyOf(*sentAt, rowid) == candidate) {
            hits.push_back({*sentAt, rowid});
            lastStep = stepOf(candidate);
        }
    }
    hits.insert(hits.end(), tail.begin(), tail.end());
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.sentAt != b.sentAt ? a.sentAt > b.sentAt : a.rowid > b.rowid;
    });
    if (hits.size() > std::size_t(limit))
        hits.resize(std::size_t(limit));
    std::vector<MessageRecord> records;
    records.reserve(hits.size());
    for (const Hit& hit : hits) {
        if (std::optional<MessageRecord> record =
                db.fetchOne("SELECT * FROM message WHERE rowid = ?", &readRecord<MessageRecord>, hit.rowid))
            records.push_back(std::move(*record));
    }
    return records;
}

} // namespace tessarin::shortTextIndex
