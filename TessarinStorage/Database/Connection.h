#pragma once

#include "TessarinStorage/Database/Statement.h"

#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tessarin {

// One SQLite connection. Owned by one thread at a time (the pool hands it out);
// interrupt() is the only call that is safe from another thread.
class Connection {
public:
    // Opens or creates the file. Throws DatabaseError.
    static std::unique_ptr<Connection> open(const QString& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Statement prepare(std::string_view sql);
    // Runs one or more statements that return no rows of interest.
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

private:
    explicit Connection(sqlite3* db);
    friend class Statement;
    void noteWrites(const std::set<std::string>& tables);
    static int authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d);

    sqlite3* m_db;
    std::set<std::string>* m_collecting = nullptr;
    std::set<std::string> m_written;
};

} // namespace tessarin
