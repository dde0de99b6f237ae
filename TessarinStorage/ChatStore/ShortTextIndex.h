#pragma once

// The index that serves message searches of one or two characters: every character and every
// pair of neighbouring characters of each body that is not recalled (see CharacterTokenizer).
//
// Entries are keyed by send time first (in steps of 2.048 s) and message rowid second, so the
// index yields its candidates about newest first and a search stops soon after the limit.
// Triggers keep it in step with `message` for every row at or above a floor; the rows below it,
// those the file held when the index was added, are indexed afterwards in small batches,
// newest rowids first. Until that is done the search does without the index.

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QString>

#include <optional>
#include <vector>

namespace tessarin {

class Connection;

namespace shortTextIndex {

// Creates the index, its triggers and its floor; the rows already stored wait for indexOlderRows.
void create(Connection& db);

// Indexes up to `rows` of the rows still below the floor, inside the caller's write transaction.
// True when none is left.
bool indexOlderRows(Connection& db, int rows);

bool isComplete(Connection& db);

// The messages that are not recalled and whose body matches `likePattern` (a LIKE pattern with
// the escape character "\"), newest first, at most `limit`: exactly what the LIKE statement over
// the table returns. None when the index cannot serve the search (not complete, or `text` has no
// candidate tokens); then the caller scans.
std::optional<std::vector<MessageRecord>> search(Connection& db, const QString& text, const QString& likePattern,
                                                 int limit);

} // namespace shortTextIndex
} // namespace tessarin
