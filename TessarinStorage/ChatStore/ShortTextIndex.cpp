#include "TessarinStorage/ChatStore/ShortTextIndex.h"

#include "TessarinStorage/ChatStore/Records/RecordStatements.h"
#include "TessarinStorage/Database/CharacterTokenizer.h"
#include "TessarinStorage/Database/Connection.h"

#include <algorithm>
#include <limits>
#include <string>

namespace tessarin::shortTextIndex {

namespace {

// Rowids take the low 32 bits of a key; a row with a larger rowid is never indexed (and the
// search then scans, see search).
constexpr qint64 kRowidBound = qint64(1) << 32;
constexpr int kTimeShift = 11;

// The key of row `r` ("new" or "old"): the send time in steps, clamped to 31 bits, then the rowid.
std::string key(const char* r)
{
    return std::string("((MIN(MAX(") + r + ".sentAt, 0) >> " + std::to_string(kTimeShift) + ", 2147483647) << 32) | "
        + r + ".rowid)";
}

std::string indexed(const char* r)
{
    return std::string(r) + ".body IS NOT NULL AND " + r + ".recalled = 0 AND " + r + ".rowid < 4294967296 AND " + r
        + ".rowid >= (SELECT floor FROM messageShortTextFloor)";
}

qint64 stepOf(qint64 key) { return key >> 32; }

// The key the triggers give a row; the same formula as `key` above.
qint64 keyOf(qint64 sentAt, qint64 rowid)
{
    return (std::min(std::max(sentAt, qint64(0)) >> kTimeShift, qint64(2147483647)) << 32) | rowid;
}

} // namespace

void create(Connection& db)
{
    db.execute(std::string("CREATE VIRTUAL TABLE messageShortText USING fts5(body, tokenize='") + characterTokenizer::name
               + "', content='', detail=none, columnsize=0)");
    // Rows below the floor are not indexed yet; an empty table has nothing to wait for.
    db.execute("CREATE TABLE messageShortTextFloor (id INTEGER PRIMARY KEY CHECK (id = 1), floor INTEGER NOT NULL)");
    db.execute("INSERT INTO messageShortTextFloor VALUES (1, COALESCE((SELECT MAX(rowid) + 1 FROM message), ?))",
               std::numeric_limits<qint64>::min());
    const std::string insertNew = "INSERT INTO messageShortText(rowid, body) SELECT " + key("new") + ", new.body WHERE "
        + indexed("new") + ";";
    const std::string deleteOld = "INSERT INTO messageShortText(messageShortText, rowid, body) SELECT 'delete', "
        + key("old") + ", old.body WHERE " + indexed("old") + ";";
    db.execute("CREATE TRIGGER __messageShortText_ai AFTER INSERT ON message BEGIN " + insertNew + " END");
    db.execute("CREATE TRIGGER __messageShortText_ad AFTER DELETE ON message BEGIN " + deleteOld + " END");
    db.execute("CREATE TRIGGER __messageShortText_au AFTER UPDATE OF body, recalled, sentAt ON message BEGIN " + deleteOld
               + " " + insertNew + " END");
}

bool indexOlderRows(Connection& db, int rows)
{
    const std::optional<qint64> floor = db.fetchValue<qint64>("SELECT floor FROM messageShortTextFloor");
    if (!floor || *floor == std::numeric_limits<qint64>::min())
        return true;
    const std::optional<qint64> lowest = db.fetchValue<qint64>(
        "SELECT rowid FROM message WHERE rowid < ? ORDER BY rowid DESC LIMIT 1 OFFSET ?", *floor, std::max(rows, 1) - 1);
    const qint64 next = lowest.value_or(std::numeric_limits<qint64>::min());
    db.execute("INSERT INTO messageShortText(rowid, body)\n"
               "SELECT " + key("m") + ", m.body FROM message AS m\n"
               "WHERE m.rowid >= ? AND m.rowid < ? AND m.rowid < 4294967296 AND m.body IS NOT NULL AND m.recalled = 0",
               next, *floor);
    db.execute("UPDATE messageShortTextFloor SET floor = ?", next);
    return !lowest;
}

bool isComplete(Connection& db)
{
    return db.fetchValue<qint64>("SELECT floor FROM messageShortTextFloor") == std::numeric_limits<qint64>::min()
        && db.fetchValue<qint64>("SELECT MAX(rowid) FROM message").value_or(0) < kRowidBound;
}

std::optional<std::vector<MessageRecord>> search(Connection& db, const QString& text, const QString& likePattern,
                                                 int limit)
{
    const std::optional<QString> match = characterTokenizer::candidatesMatch(text);
    if (!match || !isComplete(db))
        return std::nullopt;
    struct Hit {
        qint64 sentAt;
        qint64 rowid;
    };
    std::vector<Hit> hits;
    // Candidates come newest step first; a row holding every pair of the text can still miss it
    // ("aba" holds "ab" and "ba" but not "abab"), and the LIKE decides. Only the times are read
    // here: the last step can hold many more hits than the limit.
    Statement candidates = db.prepare("SELECT rowid FROM messageShortText WHERE messageShortText MATCH ?\n"
                                      "ORDER BY rowid DESC");
    candidates.bindAll(*match);
    qint64 lastStep = 0;
    while (limit > 0 && candidates.step()) {
        const qint64 candidate = candidates.get<qint64>(0);
        // Every later candidate is of an older step than the hits in hand, so older than all of them.
        if (hits.size() >= std::size_t(limit) && stepOf(candidate) < lastStep)
            break;
        const qint64 rowid = candidate & (kRowidBound - 1);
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
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.sentAt > b.sentAt; });
    if (hits.size() > std::size_t(std::max(limit, 0)))
        hits.resize(std::size_t(std::max(limit, 0)));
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
