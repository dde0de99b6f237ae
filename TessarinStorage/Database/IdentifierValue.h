#pragma once

// Identifiers are stored as BLOBs of their 16 bytes. Reading also accepts TEXT, taken as its
// UTF-8 bytes (never as hexadecimal); any other value, or any length but 16, reads as no
// identifier, which the caller turns into a decoding error.

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/Database/SqlValue.h"

namespace tessarin {

template <typename Tag>
struct SqlValue<TypedID<Tag>> {
    static int bind(sqlite3_stmt* s, int i, const TypedID<Tag>& id)
    {
        return sqlite3_bind_blob(s, i, id.bytes().data(), int(id.bytes().size()), SQLITE_TRANSIENT);
    }
    static std::optional<TypedID<Tag>> read(sqlite3_stmt* s, int i)
    {
        const int type = sqlite3_column_type(s, i);
        if (type != SQLITE_BLOB && type != SQLITE_TEXT)
            return std::nullopt;
        const void* data = type == SQLITE_BLOB ? sqlite3_column_blob(s, i) : sqlite3_column_text(s, i);
        const int size = sqlite3_column_bytes(s, i);
        if (size != TypedID<Tag>::size)
            return std::nullopt;
        return TypedID<Tag>::fromBytes(QByteArrayView(static_cast<const char*>(data), size));
    }
};

} // namespace tessarin
