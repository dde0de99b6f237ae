#pragma once

// How a C++ value is bound to a statement argument and read back from a column.
// One specialisation of SqlValue<T> per stored field type; records add their own
// (identifiers, enumeration codes) next to their definitions.

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <concepts>
#include <cstdint>
#include <optional>

namespace tessarin {

template <typename T>
struct SqlValue;

// Marks "bind NULL" in an argument list.
struct SqlNull {};

template <>
struct SqlValue<SqlNull> {
    static int bind(sqlite3_stmt* s, int i, SqlNull) { return sqlite3_bind_null(s, i); }
};

template <std::integral T>
    requires(!std::same_as<T, bool>)
struct SqlValue<T> {
    static int bind(sqlite3_stmt* s, int i, T v) { return sqlite3_bind_int64(s, i, static_cast<sqlite3_int64>(v)); }
    static std::optional<T> read(sqlite3_stmt* s, int i)
    {
        if (sqlite3_column_type(s, i) != SQLITE_INTEGER)
            return std::nullopt;
        return static_cast<T>(sqlite3_column_int64(s, i));
    }
};

// Booleans are stored as 0 and 1.
template <>
struct SqlValue<bool> {
    static int bind(sqlite3_stmt* s, int i, bool v) { return sqlite3_bind_int(s, i, v ? 1 : 0); }
    static std::optional<bool> read(sqlite3_stmt* s, int i)
    {
        if (sqlite3_column_type(s, i) != SQLITE_INTEGER)
            return std::nullopt;
        return sqlite3_column_int64(s, i) != 0;
    }
};

template <>
struct SqlValue<QString> {
    static int bind(sqlite3_stmt* s, int i, const QString& v)
    {
        const QByteArray utf8 = v.toUtf8();
        return sqlite3_bind_text64(s, i, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    static std::optional<QString> read(sqlite3_stmt* s, int i)
    {
        if (sqlite3_column_type(s, i) != SQLITE_TEXT)
            return std::nullopt;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return QString::fromUtf8(text, sqlite3_column_bytes(s, i));
    }
};

template <>
struct SqlValue<QByteArray> {
    static int bind(sqlite3_stmt* s, int i, const QByteArray& v)
    {
        // A null QByteArray would bind NULL; an empty byte string is still a value.
        return sqlite3_bind_blob64(s, i, v.isNull() ? "" : v.constData(), sqlite3_uint64(v.size()),
                                   SQLITE_TRANSIENT);
    }
    static std::optional<QByteArray> read(sqlite3_stmt* s, int i)
    {
        const int type = sqlite3_column_type(s, i);
        if (type != SQLITE_BLOB && type != SQLITE_TEXT)
            return std::nullopt;
        const void* data = sqlite3_column_blob(s, i);
        const int size = sqlite3_column_bytes(s, i);
        return size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray("");
    }
};

// Absent optionals bind NULL.
template <typename T>
struct SqlValue<std::optional<T>> {
    static int bind(sqlite3_stmt* s, int i, const std::optional<T>& v)
    {
        return v ? SqlValue<T>::bind(s, i, *v) : sqlite3_bind_null(s, i);
    }
};

} // namespace tessarin
