/*
 * Gets the FTS5 interface by running a query whose bound pointer argument receives it.
 */
#include "TessarinStorage/Database/FullTextApi.h"

#include "TessarinStorage/Database/DatabaseError.h"

#include <sqlite3.h>

namespace tessarin {

fts5_api* fullTextApi(sqlite3* db)
{
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
        // sqlite3_finalize reports a failed step again, so the step's own result need not be kept.
        rc = sqlite3_finalize(statement);
    }
    if (rc != SQLITE_OK || !api)
        throw DatabaseError::fromSqlite(rc == SQLITE_OK ? SQLITE_ERROR : rc, "full-text search is not available");
    return api;
}

} // namespace tessarin
