// Converting a plaintext chat database into an encrypted one, in place.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/Database/Connection.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tessarin {

namespace {

const char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

void removeQuietly(const QString& file) { QFile::remove(file); }

void removeWithCompanions(const QString& file)
{
    removeQuietly(file);
    removeQuietly(file + QStringLiteral("-wal"));
    removeQuietly(file + QStringLiteral("-shm"));
}

QString describe(const std::exception& failure) { return QString::fromUtf8(failure.what()); }

// Copies schema and rows of the plaintext database into a new encrypted file. The target
// path and the key are bound, never spelled into the statement.
void exportEncryptedCopy(Connection& plaintext, const QString& target, const DatabaseKey& key)
{
    Statement attach = plaintext.prepare("ATTACH DATABASE ? AS tessarin_migrated KEY ?");
    attach.bind(1, target);
    key.bindTo(attach, 2);
    attach.run();
    Statement exportRows = plaintext.prepare("SELECT sqlcipher_export('tessarin_migrated')");
    exportRows.step();
    exportRows.reset();
    plaintext.execute("DETACH DATABASE tessarin_migrated");
}

void verifyEncryptedCopy(Connection& copy)
{
    copy.execute("BEGIN DEFERRED");
    const auto problems =
        copy.fetchAll("PRAGMA cipher_integrity_check", [](const Statement& s) { return s.get<QString>(0); });
    if (!problems.empty()) {
        QStringList quoted;
        for (const QString& problem : problems)
            quoted << QLatin1Char('"') + problem + QLatin1Char('"');
        throw StoreError::migrationFailed(QStringLiteral("cipher_integrity_check: [")
                                          + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));
    }
    copy.execute("SELECT count(*) FROM sqlite_master");
    copy.execute("COMMIT");
}

} // namespace

bool ChatStore::isPlaintextDatabase(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(16);
    return head.size() == 16 && std::memcmp(head.constData(), kSqliteHeader, 16) == 0;
}

void ChatStore::migratePlaintextToEncrypted(const QString& path, const QString& keyHex)
{
    const std::optional<DatabaseKey> key = DatabaseKey::fromHex(keyHex);
    if (!key)
        throw StoreError::wrongKey();
    const QString temporary = path + QStringLiteral(".sqlcipher-migrate-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tmp");

    try {
        auto plaintext = Connection::open(path);
        exportEncryptedCopy(*plaintext, temporary, *key);
    } catch (const std::exception& failure) {
        removeWithCompanions(temporary);
        throw StoreError::migrationFailed(QStringLiteral("导出加密副本失败: ") + describe(failure));
    }

    try {
        auto copy = Connection::open(temporary);
        key->apply(*copy);
        verifyEncryptedCopy(*copy);
    } catch (const StoreError&) {
        removeWithCompanions(temporary);
        throw;
    } catch (const std::exception& failure) {
        removeWithCompanions(temporary);
        throw StoreError::migrationFailed(QStringLiteral("校验加密副本失败: ") + describe(failure));
    }

    // One atomic rename replaces the plaintext file, so there is never a moment without a
    // complete copy of the data. If it fails, the plaintext file is untouched and the
    // encrypted copy stays beside it.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        qCWarning(log::store) << "could not move the encrypted copy into place; it stays at" << temporary;
        throw StoreError::migrationFailed(QStringLiteral("替换明文库失败: ") + reason);
    }
    // Companions of the plaintext file must not be applied to the encrypted one.
    removeQuietly(path + QStringLiteral("-wal"));
    removeQuietly(path + QStringLiteral("-shm"));
    removeQuietly(temporary + QStringLiteral("-wal"));
    removeQuietly(temporary + QStringLiteral("-shm"));
}

} // namespace tessarin
