#include "TessarinStorage/Database/Connection.h"

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "TessarinStorage/Database/CharacterTokenizer.h"
#include "TessarinStorage/Database/TrigramPhrase.h"

#include <QFile>

#include <sqlite3.h>

namespace tessarin {

std::unique_ptr<Connection> Connection::open(const QString& path)
{
    keepCryptoLibraryStateUntilExit();
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(name.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        DatabaseError failure = DatabaseError::fromSqlite(rc, db ? sqlite3_errmsg(db) : nullptr);
        sqlite3_close_v2(db);
        throw failure;
    }
    sqlite3_extended_result_codes(db, 1);
    // Another connection to the file (a second pool, a tool) may hold the write lock briefly.
    sqlite3_busy_timeout(db, 5000);
    auto connection = std::unique_ptr<Connection>(new Connection(db));
    // Writing a message updates an index built with it, so every connection needs it.
    characterTokenizer::registerOn(db);
    // Searches of moment posts read the posts not yet in their full-text table with it.
    trigramPhrase::registerOn(db);
    sqlite3_set_authorizer(db, &Connection::authorize, connection.get());
    return connection;
}

Connection::Connection(sqlite3* db) : m_db(db) {}

Connection::~Connection()
{
    for (auto& [sql, cached] : m_cache)
        sqlite3_finalize(cached.handle);
    sqlite3_close_v2(m_db);
}

sqlite3_stmt* Connection::compile(std::string_view sql, std::set<std::string>& written, const char** tail)
{
    m_collecting = &written;
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.data(), int(sql.size()), &statement, tail);
    m_collecting = nullptr;
    if (rc != SQLITE_OK)
        throw error(rc);
    return statement;
}

std::optional<Statement> Connection::takeCached(std::string_view sql)
{
    const auto found = m_cache.find(sql);
    if (found == m_cache.end())
        return std::nullopt;
    auto node = m_cache.extract(found);
    return Statement(*this, node.mapped().handle, std::move(node.mapped().written), std::move(node.key()));
}

Statement Connection::prepare(std::string_view sql)
{
    if (std::optional<Statement> cached = takeCached(sql))
        return std::move(*cached);
    std::set<std::string> written;
    sqlite3_stmt* statement = compile(sql, written, nullptr);
    return Statement(*this, statement, std::move(written), std::string(sql));
}

void Connection::execute(std::string_view sql)
{
    if (std::optional<Statement> cached = takeCached(sql)) {
        cached->run();
        return;
    }
    const std::string_view whole = sql;
    bool first = true;
    while (!sql.empty()) {
        std::set<std::string> written;
        const char* tail = nullptr;
        sqlite3_stmt* raw = compile(sql, written, &tail);
        sql.remove_prefix(size_t(tail - sql.data()));
        if (!raw) // white space or a comment
            continue;
        // Only a text that is one statement can be found again under its own text.
        const bool single = std::exchange(first, false) && sql.find_first_not_of(" \t\r\n;") == std::string_view::npos;
        Statement(*this, raw, std::move(written), single ? std::string(whole) : std::string()).run();
    }
}

void Connection::giveBack(std::string sql, sqlite3_stmt* statement, std::set<std::string> written) noexcept
{
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    try {
        if (m_cache.size() >= statementCacheCapacity) {
            auto oldest = m_cache.begin();
            for (auto entry = m_cache.begin(); entry != m_cache.end(); ++entry) {
                if (entry->second.lastUse < oldest->second.lastUse)
                    oldest = entry;
            }
            sqlite3_finalize(oldest->second.handle);
            m_cache.erase(oldest);
        }
        // A second statement of the same text (one was in use while this one was made) is not kept.
        const auto [entry, added] = m_cache.try_emplace(std::move(sql), CachedStatement{statement, std::move(written), ++m_uses});
        if (!added)
            sqlite3_finalize(statement);
    } catch (...) {
        sqlite3_finalize(statement);
    }
}

int Connection::changes() const { return sqlite3_changes(m_db); }

bool Connection::isInTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

void Connection::interrupt() { sqlite3_interrupt(m_db); }

std::set<std::string> Connection::takeWrittenTables() { return std::exchange(m_written, {}); }

void Connection::noteWrites(const std::set<std::string>& tables) { m_written.insert(tables.begin(), tables.end()); }

DatabaseError Connection::error(int rc) const
{
    if (rc == SQLITE_MISUSE)
        return DatabaseError::fromSqlite(rc, nullptr);
    return DatabaseError::fromSqlite(sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db));
}

int Connection::authorize(void* self, int action, const char* a, const char*, const char*, const char*)
{
    // Only records which tables a statement writes; it never refuses anything.
    auto* connection = static_cast<Connection*>(self);
    if (connection->m_collecting && a
        && (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE))
        connection->m_collecting->insert(a);
    return SQLITE_OK;
}

} // namespace tessarin
