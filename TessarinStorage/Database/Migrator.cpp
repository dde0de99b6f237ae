/*
 * Brings a database file up to the registered list of schema migrations. It reads the identifiers
 * recorded in the file, walks the list in registration order and runs each unrecorded entry,
 * writing its record in the same transaction so that change and record land together or not at
 * all.
 */
#include "TessarinStorage/Database/Migrator.h"

#include "TessarinStorage/Database/DatabasePool.h"

#include <QStringList>

#include <sqlite3.h>

#include <stdexcept>

namespace tessarin {

namespace {
void createBookkeepingIfMissing(Connection& writer)
{
    const auto exists = writer.fetchValue<qint64>(
        "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schemaMigration'");
    if (exists.value_or(0) == 0)
        writer.execute("CREATE TABLE schemaMigration (identifier TEXT NOT NULL PRIMARY KEY)");
}
}

void Migrator::registerMigration(const QString& identifier, Migration migration)
{
    for (const Entry& entry : m_migrations) {
        if (entry.identifier == identifier)
            throw std::logic_error("migration registered twice: " + identifier.toStdString());
    }
    m_migrations.push_back({identifier, std::move(migration)});
}

QStringList Migrator::identifiers() const
{
    QStringList names;
    for (const Entry& entry : m_migrations)
        names << entry.identifier;
    return names;
}

QStringList Migrator::appliedIdentifiers(Connection& connection)
{
    QStringList names;
    for (const QString& name : connection.fetchAll("SELECT identifier FROM schemaMigration",
                                                   [](const Statement& s) { return s.get<QString>(0); }))
        names << name;
    return names;
}

void Migrator::migrate(DatabasePool& pool) const
{
    // No outer transaction, because each migration begins its own and SQLite does not nest BEGIN.
    pool.writeWithoutTransaction([this](Connection& writer) { migrate(writer); });
}

void Migrator::migrate(Connection& writer, const std::optional<QString>& upTo) const
{
    createBookkeepingIfMissing(writer);
    const QStringList applied = appliedIdentifiers(writer);
    // With A, B and C registered, A recorded and B as `upTo`, A is skipped, B runs and C is left
    // alone.
    for (const Entry& entry : m_migrations) {
        if (applied.contains(entry.identifier)) {
            if (upTo && entry.identifier == *upTo)
                return;
            continue;
        }
        writer.execute("PRAGMA foreign_keys = OFF");
        try {
            writer.execute("BEGIN IMMEDIATE");
            entry.migration(writer);
            writer.execute("INSERT INTO schemaMigration (identifier) VALUES (?)", entry.identifier);
            // The check yields one row per violation, so a first row is enough to refuse the
            // commit.
            const bool broken = writer.prepare("PRAGMA foreign_key_check").step();
            if (broken)
                throw DatabaseError(DatabaseError::Kind::sqlite, SQLITE_CONSTRAINT_FOREIGNKEY,
                                    QStringLiteral("migration %1 leaves broken references").arg(entry.identifier));
            writer.execute("COMMIT");
        } catch (...) {
            // The rollback fails when no transaction is open, as after a failed BEGIN; that error
            // is dropped so that the first one reaches the caller.
            try {
                writer.execute("ROLLBACK");
            } catch (const DatabaseError&) {
            }
            writer.execute("PRAGMA foreign_keys = ON");
            throw;
        }
        writer.execute("PRAGMA foreign_keys = ON");
        if (upTo && entry.identifier == *upTo)
            return;
    }
}

} // namespace tessarin
