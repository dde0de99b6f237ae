#pragma once

#include "TessarinStorage/Database/Statement.h"

#include <QString>

#include <memory>
#include <optional>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace tessarin {

// One SQLite connection. Owned by one thread at a time (the pool hands it out);
// interrupt() is the only call that is safe from another thread.
//
// Statements are prepared once per SQL text and kept: a Statement handed back (destroyed) is
// reset, loses its bindings and waits for the next prepare() of the same text. The cache holds
// at most `statementCacheCapacity` idle statements (the least recently used go first) and is
// finalised when the connection closes. Like the connection, it belongs to one thread at a time.
class Connection {
public:
    static constexpr std::size_t statementCacheCapacity = 128;

    // Opens or creates the file. Throws DatabaseError.
    static std::unique_ptr<Connection> open(const QString& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A ready statement for `sql`: the cached one when an idle one exists, else a new one.
    Statement prepare(std::string_view sql);
    // Runs one or more statements that return no rows of interest. A single statement is cached.
    void execute(std::string_view sql);

    template <typename... Args>
    void execute(std::string_view sql, const Args&... args)
    {
        prepare(sql).bindAll(args...).run();
    }

    // Rows mapped by `map`, which reads the current row of the statement.
    template <typename Map, typename... Args>
    auto fetchAll(std::string_view sql, Map&& map, const Args&... args)
    {
        Statement statement = prepare(sql);
        statement.bindAll(args...);
        std::vector<std::invoke_result_t<Map&, const Statement&>> rows;
        while (statement.step())
            rows.push_back(map(statement));
        return rows;
    }

    template <typename Map, typename... Args>
    auto fetchOne(std::string_view sql, Map&& map, const Args&... args)
        -> std::optional<std::invoke_result_t<Map&, const Statement&>>
    {
        Statement statement = prepare(sql);
        statement.bindAll(args...);
        if (!statement.step())
            return std::nullopt;
        return map(statement);
    }

    // The first column of the first row, read as T.
    template <typename T, typename... Args>
    std::optional<T> fetchValue(std::string_view sql, const Args&... args)
    {
        return fetchOne(sql, [](const Statement& s) { return s.get<std::optional<T>>(0); }, args...)
            .value_or(std::nullopt);
    }

    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    bool isInTransaction() const;
    void interrupt();
    sqlite3* handle() const { return m_db; }

    // Tables written by statements run since the last call.
    std::set<std::string> takeWrittenTables();

    DatabaseError error(int rc) const;

    // Idle statements waiting in the cache.
    std::size_t cachedStatementCount() const { return m_cache.size(); }

private:
    explicit Connection(sqlite3* db);
    friend class Statement;
    void noteWrites(const std::set<std::string>& tables);
    static int authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d);

    // Prepares the first statement of `sql`; `tail` receives where the rest starts.
    sqlite3_stmt* compile(std::string_view sql, std::set<std::string>& written, const char** tail);
    std::optional<Statement> takeCached(std::string_view sql);
    // Called by a cached Statement when it is destroyed.
    void giveBack(std::string sql, sqlite3_stmt* statement, std::set<std::string> written) noexcept;

    struct CachedStatement {
        sqlite3_stmt* handle = nullptr;
        std::set<std::string> written;
        std::uint64_t lastUse = 0;
    };
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    sqlite3* m_db;
    std::set<std::string>* m_collecting = nullptr;
    std::set<std::string> m_written;
    std::unordered_map<std::string, CachedStatement, TextHash, std::equal_to<>> m_cache;
    std::uint64_t m_uses = 0;
};

} // namespace tessarin
