/*
 * Runs a prepared statement and settles who disposes of it at the end. The first step of a run
 * tells the connection which tables are written, and a failing step becomes the connection's
 * error. The connection is held by plain pointer, so it must outlive the statement.
 */
#include "TessarinStorage/Database/Statement.h"

#include "TessarinStorage/Database/Connection.h"

namespace tessarin {

Statement::Statement(Connection& connection, sqlite3_stmt* statement, std::set<std::string> writtenTables,
                     std::string cacheKey)
    : m_connection(&connection),
      m_statement(statement),
      m_writtenTables(std::move(writtenTables)),
      m_cacheKey(std::move(cacheKey))
{
}

Statement::~Statement()
{
    // A moved-from statement holds null, so the handle is finalised or given back once only.
    if (!m_statement)
        return;
    if (m_cacheKey.empty())
        sqlite3_finalize(m_statement);
    else
        m_connection->giveBack(std::move(m_cacheKey), m_statement, std::move(m_writtenTables));
}

Statement::Statement(Statement&& other) noexcept
    : m_connection(other.m_connection),
      m_statement(std::exchange(other.m_statement, nullptr)),
      m_writtenTables(std::move(other.m_writtenTables)),
      m_cacheKey(std::move(other.m_cacheKey)),
      m_started(other.m_started),
      m_columnNames(std::move(other.m_columnNames))
{
}

bool Statement::step()
{
    if (!m_started) {
        m_started = true;
        // Noted before the first sqlite3_step, so the tables are reported even if that step fails;
        // later steps skip this until reset().
        m_connection->noteWrites(m_writtenTables);
    }
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw m_connection->error(rc);
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    // sqlite3_reset repeats the error of the last step, which step() has already thrown, so its
    // result is not checked.
    sqlite3_reset(m_statement);
    m_started = false;
}

int Statement::columnCount() const { return sqlite3_column_count(m_statement); }

int Statement::columnIndex(std::string_view name) const
{
    if (m_columnNames.empty()) {
        const int count = columnCount();
        m_columnNames.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            // SQLite returns null here when it runs out of memory; the empty entry keeps the later
            // names at their right index.
            const char* columnName = sqlite3_column_name(m_statement, i);
            m_columnNames.emplace_back(columnName ? columnName : "");
        }
    }
    // The first match wins: with columns "id", "name", "id" a lookup of "id" gives 0.
    for (size_t i = 0; i < m_columnNames.size(); ++i) {
        if (m_columnNames[i] == name)
            return int(i);
    }
    return -1;
}

DatabaseError Statement::undecodable(std::string_view column) const
{
    return DatabaseError::decoding(QStringLiteral("column %1").arg(QString::fromUtf8(column.data(), qsizetype(column.size()))));
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw m_connection->error(rc);
}

} // namespace tessarin
