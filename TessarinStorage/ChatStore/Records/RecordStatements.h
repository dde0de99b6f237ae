#pragma once

// The generic record statements every operation family uses: insert, the save rule (update
// by primary key, else insert), fetch and delete by primary key, fetch by a condition.

#include "TessarinStorage/ChatStore/Records/RecordSchema.h"
#include "TessarinStorage/Database/Connection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin {

namespace detail {
// Statement texts derived from a table's name and columns.
struct RecordSql {
    std::string insert;     // INSERT INTO t (c...) VALUES (?...)
    std::string update;     // UPDATE t SET c = ?... WHERE k = ?...
    std::string selectAll;  // SELECT * FROM t
    std::string keyFilter;  // k = ? AND ...
    std::string upsert;     // INSERT ... ON CONFLICT (k...) DO UPDATE SET c = excluded.c...
    std::string valuesRow;  // (?...): one more row of the insert
};
RecordSql makeRecordSql(const char* table, const std::vector<const char*>& columns,
                        const std::vector<const char*>& key);

// `item` `count` times, separated by ", ": the placeholders of a row or of an IN list.
std::string repeatedList(std::size_t count, std::string_view item);

template <typename Record>
const RecordSql& recordSql()
{
    static const RecordSql sql = makeRecordSql(
        RecordSchema<Record>::table, recordColumnNames<Record>(),
        std::vector<const char*>(RecordSchema<Record>::key.begin(), RecordSchema<Record>::key.end()));
    return sql;
}
} // namespace detail

// A plain INSERT (no conflict clause): a duplicate key fails.
template <typename Record>
void insertRecord(Connection& connection, const Record& record)
{
    Statement statement = connection.prepare(detail::recordSql<Record>().insert);
    bindRecord(statement, record);
    statement.run();
}

// Plain INSERTs of many records, up to 64 rows a statement. Inside a transaction each statement
// that writes a table with full-text triggers has the full-text tables write out what they hold
// so far (so the statement could be undone alone): a statement per row writes them once per row.
template <typename Record>
void insertRecords(Connection& connection, const std::vector<const Record*>& records)
{
    const detail::RecordSql& sql = detail::recordSql<Record>();
    std::size_t next = 0;
    // Few statement texts, so each stays prepared.
    for (const std::size_t rows : {std::size_t(64), std::size_t(16), std::size_t(4), std::size_t(1)}) {
        if (records.size() - next < rows)
            continue;
        std::string text = sql.insert;
        for (std::size_t row = 1; row < rows; ++row)
            text += ", " + sql.valuesRow;
        while (records.size() - next >= rows) {
            Statement statement = connection.prepare(text);
            int parameter = 1;
            for (std::size_t row = 0; row < rows; ++row)
                parameter = bindRecord(statement, *records[next++], parameter);
            statement.run();
        }
    }
}

// Inserts the record, or updates the row with its key in place. Unlike INSERT OR REPLACE the
// row is never deleted, so rows that refer to it stay and full-text triggers see an update.
template <typename Record>
void upsertRecord(Connection& connection, const Record& record)
{
    Statement statement = connection.prepare(detail::recordSql<Record>().upsert);
    bindRecord(statement, record);
    statement.run();
}

// The save rule: update every column of the row with the record's key; when no row
// changed, insert. Columns the record does not carry keep their values (or defaults).
template <typename Record>
void saveRecord(Connection& connection, const Record& record)
{
    Statement update = connection.prepare(detail::recordSql<Record>().update);
    bindRecordKey(update, record, bindRecord(update, record));
    update.run();
    if (connection.changes() == 0)
        insertRecord(connection, record);
}

// Rows matching `condition`: the SQL after WHERE, which may end with ORDER BY and LIMIT.
// An empty condition, or one that starts with ORDER BY, takes every row.
template <typename Record, typename... Args>
std::vector<Record> fetchRecords(Connection& connection, const std::string& condition, const Args&... args)
{
    std::string sql = detail::recordSql<Record>().selectAll;
    if (!condition.empty())
        sql += condition.starts_with("ORDER BY") ? " " + condition : " WHERE " + condition;
    return connection.fetchAll(sql, &readRecord<Record>, args...);
}

template <typename Record, typename... Key>
std::optional<Record> fetchRecordByKey(Connection& connection, const Key&... key)
{
    const auto& sql = detail::recordSql<Record>();
    return connection.fetchOne(sql.selectAll + " WHERE " + sql.keyFilter, &readRecord<Record>, key...);
}

// Returns whether a row was deleted.
template <typename Record, typename... Key>
bool deleteRecordByKey(Connection& connection, const Key&... key)
{
    const auto& sql = detail::recordSql<Record>();
    connection.execute("DELETE FROM " + std::string(RecordSchema<Record>::table) + " WHERE " + sql.keyFilter,
                       key...);
    return connection.changes() > 0;
}

} // namespace tessarin
