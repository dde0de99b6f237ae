#pragma once

// The index that serves message searches of one or two characters: every character and every
// pair of neighbouring characters of each body that is not recalled (see CharacterTokenizer).
//
// Entries are keyed by send time first (in steps of 2.048 s) and message rowid second, so the
// index yields its candidates about newest first and a search stops soon after the limit.
//
// The index covers the rowids from a floor up to a ceiling. Triggers keep the entries of those
// rows in step with their edits, recalls, deletions and moved times. Rows are not indexed as they
// are stored, which would make every commit of messages twice as dear: the rows above the ceiling
// (the tail) are indexed afterwards in batches (indexNewerRows), and searches scan the tail. The
// rows below the floor, those the file held when the index was added, are indexed after the
// upgrade in batches too, newest rowids first (indexOlderRows); until that is done, or while the
// tail is long, the search does without the index.

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QString>

#include <optional>
#include <vector>

namespace tessarin {

class Connection;

namespace shortTextIndex {

// A search scans at most this many rows of the tail; with more it does without the index.
inline constexpr int kLongestScannedTail = 4096;

// Creates the index, its floor, and triggers that index every row as it is stored (as files had
// it until indexAfterCommits); the rows already stored wait for indexOlderRows.
void create(Connection& db);

// Adds the ceiling (every row stored so far is indexed already) and the triggers that follow
// the indexed rows; rows stored afterwards wait for indexNewerRows.
void indexAfterCommits(Connection& db);

// Indexes up to `rows` of the rows still below the floor, inside the caller's write transaction.
// True when none is left.
bool indexOlderRows(Connection& db, int rows);

// Indexes up to `rows` of the rows above the ceiling, inside the caller's write transaction.
// True when none is left.
bool indexNewerRows(Connection& db, int rows);

// Up to `most` of the rows that indexNewerRows has left to do, and the newest of their rowids.
struct Tail {
    int rows = 0;
    qint64 newestRowid = 0;
};
Tail unindexedTail(Connection& db, int most);

// Every row is indexed (none below the floor, none above the ceiling).
bool isComplete(Connection& db);

// The messages that are not recalled and whose body matches `likePattern` (a LIKE pattern with
// the escape character "\"), newest first, at most `limit`: exactly what the LIKE statement over
// the table returns. None when the index cannot serve the search (older rows not indexed yet, a
// tail longer than kLongestScannedTail, or `text` has no candidate tokens); then the caller scans.
std::optional<std::vector<MessageRecord>> search(Connection& db, const QString& text, const QString& likePattern,
                                                 int limit);

} // namespace shortTextIndex
} // namespace tessarin
