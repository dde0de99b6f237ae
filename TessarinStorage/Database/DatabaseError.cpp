/*
 * Builds each kind of database error with its readable text, which the constructor also keeps as
 * UTF-8.
 */
#include "TessarinStorage/Database/DatabaseError.h"

#include <sqlite3.h>

namespace tessarin {

// `m_utf8` converts the member, since `message` is already moved from; `m_message` must stay
// declared first.
DatabaseError::DatabaseError(Kind kind, int code, QString message)
    : m_kind(kind), m_code(code), m_message(std::move(message)), m_utf8(m_message.toUtf8())
{
}

DatabaseError DatabaseError::fromSqlite(int code, const char* message)
{
    QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(code));
    // The text shows the primary code, so 2067 reads as 19; the full code is still stored.
    return DatabaseError(Kind::sqlite, code, QStringLiteral("SQLite error %1: %2").arg(QString::number(code & 0xff), text));
}

DatabaseError DatabaseError::decoding(const QString& what)
{
    return DatabaseError(Kind::decoding, 0, QStringLiteral("cannot decode row: %1").arg(what));
}

DatabaseError DatabaseError::closed()
{
    return DatabaseError(Kind::closed, SQLITE_MISUSE, QStringLiteral("database connection is closed"));
}

} // namespace tessarin
