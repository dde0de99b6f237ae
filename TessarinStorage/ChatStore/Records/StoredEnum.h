#pragma once

// Enumerations stored as integer codes. An enumeration opts in by declaring
//     std::optional<E> fromCode(std::type_identity<E>, qint64 code);
// next to itself; a code outside its cases reads as no value (a decoding error for the row).

#include "TessarinStorage/Database/SqlValue.h"

#include <QtGlobal>

#include <optional>
#include <type_traits>

namespace tessarin {

template <typename E>
concept StoredEnum = std::is_enum_v<E> && requires(qint64 code) {
    { fromCode(std::type_identity<E>{}, code) } -> std::same_as<std::optional<E>>;
};

template <StoredEnum E>
constexpr qint64 code(E value)
{
    return static_cast<qint64>(value);
}

template <StoredEnum E>
struct SqlValue<E> {
    static int bind(sqlite3_stmt* s, int i, E value) { return sqlite3_bind_int64(s, i, code(value)); }
    static std::optional<E> read(sqlite3_stmt* s, int i)
    {
        if (sqlite3_column_type(s, i) != SQLITE_INTEGER)
            return std::nullopt;
        return fromCode(std::type_identity<E>{}, sqlite3_column_int64(s, i));
    }
};

} // namespace tessarin
