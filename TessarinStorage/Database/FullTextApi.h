#pragma once

// The connection's FTS5 interface, for registering tokenizers and finding the built-in ones.

struct sqlite3;
struct fts5_api;

namespace tessarin {

// Throws DatabaseError when the connection has no full-text search.
fts5_api* fullTextApi(sqlite3* db);

} // namespace tessarin
