#pragma once

// How a record type maps onto its table: one column per field, same name, in table order.
// A record declares this once by specialising RecordSchema:
//
//     template <> struct RecordSchema<ContactRecord> {
//         static constexpr const char* table = "contact";
//         static constexpr auto columns = std::tuple{column("userID", &ContactRecord::userID), ...};
//         static constexpr std::array<const char*, 1> key{"userID"};
//     };
//
// readRecord and bindRecord then work on any statement whose columns carry those names.

#include "TessarinStorage/Database/IdentifierValue.h"
#include "TessarinStorage/Database/Statement.h"

#include <array>
#include <cstring>
#include <tuple>

namespace tessarin {

template <typename Record>
struct RecordSchema;

template <typename Record, typename Value>
struct Column {
    const char* name;
    Value Record::*member;
};

template <typename Record, typename Value>
constexpr Column<Record, Value> column(const char* name, Value Record::*member)
{
    return {name, member};
}

// Maps the current row back to a record; throws DatabaseError (decoding) when it cannot.
template <typename Record>
Record readRecord(const Statement& statement)
{
    Record record{};
    std::apply(
        [&](const auto&... columns) {
            ((record.*(columns.member) = statement.get<std::remove_cvref_t<decltype(record.*(columns.member))>>(
                  columns.name)),
             ...);
        },
        RecordSchema<Record>::columns);
    return record;
}

// Binds every column of the record, in table order, from argument `first` on; returns the next free index.
template <typename Record>
int bindRecord(Statement& statement, const Record& record, int first = 1)
{
    int index = first;
    std::apply([&](const auto&... columns) { (statement.bind(index++, record.*(columns.member)), ...); },
               RecordSchema<Record>::columns);
    return index;
}

// Binds the record's primary-key columns, in key order, from argument `first` on.
template <typename Record>
int bindRecordKey(Statement& statement, const Record& record, int first = 1)
{
    int index = first;
    for (const char* keyName : RecordSchema<Record>::key) {
        std::apply(
            [&](const auto&... columns) {
                ((std::strcmp(columns.name, keyName) == 0 ? (void)statement.bind(index, record.*(columns.member))
                                                          : (void)0),
                 ...);
            },
            RecordSchema<Record>::columns);
        ++index;
    }
    return index;
}

template <typename Record>
std::vector<const char*> recordColumnNames()
{
    std::vector<const char*> names;
    std::apply([&](const auto&... columns) { (names.push_back(columns.name), ...); }, RecordSchema<Record>::columns);
    return names;
}

} // namespace tessarin
