#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tessarin {

class Connection;
class DatabasePool;

// Ordered named schema migrations. Each runs once per file, in registration order, in its own
// immediate transaction with foreign-key enforcement off and a whole-database foreign-key
// check before it commits. Applied identifiers are kept in the table "schemaMigration".
class Migrator {
public:
    using Migration = std::function<void(Connection&)>;

    // Registers a migration; an identifier may be registered once only.
    void registerMigration(const QString& identifier, Migration migration);
    QStringList identifiers() const;

    // Applies the migrations the file has not recorded, on the pool's writer. The first failure
    // is thrown unchanged; migrations committed before it stay applied.
    void migrate(DatabasePool& pool) const;
    // With `upTo`, stops after the migration of that identifier (for files of older builds).
    void migrate(Connection& writer, const std::optional<QString>& upTo = std::nullopt) const;

    // Identifiers recorded in the file.
    static QStringList appliedIdentifiers(Connection& connection);

private:
    struct Entry {
        QString identifier;
        Migration migration;
    };
    std::vector<Entry> m_migrations;
};

} // namespace tessarin
