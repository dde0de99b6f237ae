/*
 * Turns a hex string into the fixed passphrase buffer that keys a database connection or is bound
 * to a statement, and wipes that buffer on destruction.
 */
#include "TessarinStorage/ChatStore/DatabaseKey.h"

#include "TessarinStorage/Database/Connection.h"

#include <sqlite3.h>

#include <cstring>
#include <string.h>

namespace tessarin {

std::optional<DatabaseKey> DatabaseKey::fromHex(const QString& hex)
{
    if (hex.size() != kHexLength)
        return std::nullopt;
    DatabaseKey key;
    key.m_passphrase[0] = 'x';
    key.m_passphrase[1] = '\'';
    for (int i = 0; i < kHexLength; ++i) {
        const char16_t c = hex[i].unicode();
        const bool isHex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!isHex)
            return std::nullopt;
        // Digits fill positions 2 to 65 and the closing quote takes 66, so no terminator fits and
        // the calls below pass the length.
        key.m_passphrase[size_t(i) + 2] = char(c);
    }
    key.m_passphrase[kHexLength + 2] = '\'';
    return key;
}

// Unlike a plain memset on a dying object, explicit_bzero is not optimised away.
DatabaseKey::~DatabaseKey() { explicit_bzero(m_passphrase.data(), m_passphrase.size()); }

void DatabaseKey::apply(Connection& connection) const
{
    const int rc = sqlite3_key(connection.handle(), m_passphrase.data(), int(m_passphrase.size()));
    if (rc != SQLITE_OK)
        throw connection.error(rc);
}

void DatabaseKey::bindTo(Statement& statement, int index) const
{
    // SQLITE_STATIC makes SQLite read m_passphrase in place.
    const int rc = sqlite3_bind_text(statement.handle(), index, m_passphrase.data(), int(m_passphrase.size()),
                                     SQLITE_STATIC);
    if (rc != SQLITE_OK)
        throw DatabaseError::fromSqlite(rc, nullptr);
}

} // namespace tessarin
