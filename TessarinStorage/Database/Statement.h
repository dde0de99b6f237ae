#pragma once

#include "TessarinStorage/Database/DatabaseError.h"
#include "TessarinStorage/Database/SqlValue.h"

#include <sqlite3.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tessarin {

class Connection;

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Value = T;
};
} // namespace detail

// One prepared statement. Arguments are bound by position from 1; columns of the current
// row are read by name. A non-optional field whose column is missing, NULL or not
// convertible fails the read with a decoding error; an optional one reads NULL or a
// missing column as absent.
class Statement {
public:
    // With a cache key the statement goes back to the connection's cache when destroyed;
    // without one it is finalised.
    Statement(Connection& connection, sqlite3_stmt* statement, std::set<std::string> writtenTables,
              std::string cacheKey = {});
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    template <typename T>
    Statement& bind(int index, const T& value)
    {
        check(SqlValue<T>::bind(m_statement, index, value));
        return *this;
    }

    template <typename... Args>
    Statement& bindAll(const Args&... args)
    {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Advances to the next row; false when the statement is done.
    bool step();
    // Steps to the end, discarding rows.
    void run();
    // Makes the statement ready to run again; bindings are kept.
    void reset();

    int columnCount() const;
    // Index of the column with this name in the result, or -1.
    int columnIndex(std::string_view name) const;

    template <typename T>
    T get(std::string_view name) const
    {
        return getAt<T>(columnIndex(name), name);
    }

    template <typename T>
    T get(int index) const
    {
        return getAt<T>(index < columnCount() ? index : -1, std::to_string(index));
    }

    sqlite3_stmt* handle() const { return m_statement; }

private:
    template <typename T>
    T getAt(int index, std::string_view name) const
    {
        if constexpr (detail::IsOptional<T>::value) {
            using Value = typename detail::IsOptional<T>::Value;
            if (index < 0 || sqlite3_column_type(m_statement, index) == SQLITE_NULL)
                return std::nullopt;
            if (auto value = SqlValue<Value>::read(m_statement, index))
                return value;
            throw undecodable(name);
        } else {
            if (index >= 0) {
                if (auto value = SqlValue<T>::read(m_statement, index))
                    return std::move(*value);
            }
            throw undecodable(name);
        }
    }

    DatabaseError undecodable(std::string_view column) const;
    void check(int rc) const;

    Connection* m_connection;
    sqlite3_stmt* m_statement;
    std::set<std::string> m_writtenTables;
    std::string m_cacheKey;
    bool m_started = false;
    mutable std::vector<std::string> m_columnNames;
};

} // namespace tessarin
