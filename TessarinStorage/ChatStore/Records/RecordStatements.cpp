/*
 * Builds the SQL texts of a record type from its table, column and key names. Names are pasted in
 * as they are, while values stay `?` placeholders to be bound in column order.
 */
#include "TessarinStorage/ChatStore/Records/RecordStatements.h"

#include <algorithm>
#include <string_view>

namespace tessarin::detail {

namespace {
std::string joined(const std::vector<const char*>& names, const char* suffix, const char* separator)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += separator;
        out += names[i];
        out += suffix;
    }
    return out;
}
} // namespace

std::string repeatedList(std::size_t count, std::string_view item)
{
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            list += ", ";
        list += item;
    }
    return list;
}

RecordSql makeRecordSql(const char* table, const std::vector<const char*>& columns,
                        const std::vector<const char*>& key)
{
    RecordSql sql;
    sql.valuesRow = "(" + repeatedList(columns.size(), "?") + ")";
    sql.insert = std::string("INSERT INTO ") + table + " (" + joined(columns, "", ", ") + ") VALUES " + sql.valuesRow;
    sql.keyFilter = joined(key, " = ?", " AND ");
    // Placeholders for all columns come first and those of the key last, so saveRecord binds the
    // record and then its key. For `groupOp` that is 1 to 4 for the columns, then 5 and 6 for
    // convID and epoch.
    sql.update = std::string("UPDATE ") + table + " SET " + joined(columns, " = ?", ", ") + " WHERE " + sql.keyFilter;
    sql.selectAll = std::string("SELECT * FROM ") + table;
    std::string assignments;
    for (const char* column : columns) {
        // Names are compared by content, since equal literals may have different addresses. Key
        // columns are left out because they already match in the conflicting row: `groupOp`
        // assigns just bytes and verifiedAt.
        if (std::find_if(key.begin(), key.end(), [&](const char* k) { return std::string_view(k) == column; })
            != key.end())
            continue;
        assignments += std::string(assignments.empty() ? "" : ", ") + column + " = excluded." + column;
    }
    sql.upsert = sql.insert + " ON CONFLICT (" + joined(key, "", ", ") + ") DO UPDATE SET " + assignments;
    return sql;
}

} // namespace tessarin::detail
