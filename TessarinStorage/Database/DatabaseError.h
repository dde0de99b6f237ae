#pragma once

#include <QString>

#include <exception>

namespace tessarin {

// A failure reported by SQLite, or a row that cannot be mapped back to its record.
class DatabaseError : public std::exception {
public:
    enum class Kind {
        sqlite,   // SQLite returned an error code
        decoding, // a stored value does not convert to the field that reads it
        closed,   // the pool was closed while the caller still held it
    };

    DatabaseError(Kind kind, int code, QString message);

    // The error of the last call on a connection. The statement text is never included:
    // some statements carry key material.
    static DatabaseError fromSqlite(int code, const char* message);
    static DatabaseError decoding(const QString& what);
    static DatabaseError closed();

    Kind kind() const { return m_kind; }
    // SQLite's primary result code (SQLITE_CONSTRAINT, SQLITE_INTERRUPT...), 0 for other kinds.
    int code() const { return m_code & 0xff; }
    int extendedCode() const { return m_code; }
    QString description() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    int m_code;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace tessarin
