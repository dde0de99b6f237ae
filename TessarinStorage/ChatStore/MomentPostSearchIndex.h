#pragma once

// The full-text index of moment posts (momentPostFTS) is filled in batches rather than as each
// post is stored: a page of the feed wrote a new segment of the index, and its pages, in every
// commit, about two fifths of what the commit wrote.
//
// The index holds exactly the posts whose rowid is at or below a mark; triggers keep those in step
// with their edits and deletions. The posts above the mark wait until the store's indexer takes
// them up once posts stop being written for a moment (see MomentPostIndexer), or until a stored
// page finds kMostPostsWaiting of them and indexes them in its transaction. A search reads the
// index and looks through the waiting posts with the same tokenizer, so it finds what a fully
// indexed table would, at every moment.

#include "TessarinStorage/Social/MomentPostRecord.h"

#include <QString>

#include <vector>

namespace tessarin {

class Connection;

namespace momentPostSearchIndex {

// A stored page indexes the waiting posts itself once at least this many wait, so a walk down the
// feed leaves a search no more than about this many to look through beside the index.
inline constexpr int kMostPostsWaiting = 2048;

// Adds the mark (every post stored so far is indexed already) and the triggers that follow the
// indexed posts; posts stored afterwards wait.
void indexInBatches(Connection& db);

// Call in a write transaction before storing new posts: a mark above the newest post (posts
// deleted since) is lowered to it, so that new posts wait rather than take rowids at or below it.
void lowerMarkToNewestPost(Connection& db);

// Call in a write transaction after storing posts: indexes the waiting posts when too many wait.
void indexWaitingPostsIfMany(Connection& db);

// Indexes every waiting post, inside the caller's write transaction.
void indexWaitingPosts(Connection& db);

// The posts whose text holds `phrase` (the trimmed query as typed) as one full-text phrase,
// `quotedPhrase` being it quoted for MATCH; newest first, at most `limit`.
std::vector<MomentPostRecord> search(Connection& db, const QString& phrase, const QString& quotedPhrase, qint64 limit);

} // namespace momentPostSearchIndex
} // namespace tessarin
