#include "TessarinStorage/ChatStore/ChatStore.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/ChatStore/MomentPostIndexer.h"
#include "TessarinStorage/ChatStore/ShortTextIndex.h"
#include "TessarinStorage/ChatStore/ShortTextIndexer.h"
#include "TessarinStorage/Database/Migrator.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <string.h>
#include <system_error>
#include <vector>
#include <unistd.h>

namespace tessarin {

namespace {
// A dropped pool ends its observations at once, so no observer waits on a closed store.
void retire(const std::shared_ptr<DatabasePool>& pool)
{
    if (pool)
        pool->endObservations();
}
} // namespace

struct ChatStore::Private {
    QString path;
    mutable std::mutex lock; // guards `pool` and `letGo` only, never held across database work
    std::shared_ptr<DatabasePool> pool;
    // Counts the pools put in the slot, so that what one pool counted is never taken for another's.
    quint64 openings = 0;
    // Pools emptied from the slot, which work in flight may still hold. Only the store lets them
    // go, once closed: freed by the last task holding it, a pool would close its connections on
    // that task's thread at any time, and the last of them removes the log and shared memory by
    // name, perhaps those of the next database at this path.
    std::vector<std::shared_ptr<DatabasePool>> letGo;
    std::mutex closingLock; // held while pools let go of are closed, so none is still closing after
    ShortTextIndexer indexer;
    MomentPostIndexer postIndexer;

    // Swaps the slot under the lock and returns what it held; indexing on the old pool stops first.
    std::shared_ptr<DatabasePool> exchange(std::shared_ptr<DatabasePool> next)
    {
        stopIndexing();
        std::lock_guard guard(lock);
        if (next)
            ++openings;
        return std::exchange(pool, std::move(next));
    }
    // The same, keeping the pool it held until it is closed; closes those no work holds any more.
    void letGoOf(std::shared_ptr<DatabasePool> next)
    {
        std::shared_ptr<DatabasePool> previous = exchange(std::move(next));
        if (previous) {
            retire(previous);
            std::lock_guard guard(lock);
            letGo.push_back(std::move(previous));
        }
        try {
            closeLetGo(LetGo::unheld);
        } catch (const std::exception& failure) {
            qCWarning(log::store) << "closing a database let go of failed:" << failure.what();
        }
    }
    enum class LetGo { unheld, all };
    void closeLetGo(LetGo which)
    {
        std::lock_guard closing(closingLock);
        std::vector<std::shared_ptr<DatabasePool>> pools;
        {
            std::lock_guard guard(lock);
            // Out of the slot, a pool only this list holds gets no new holder but an observation's
            // last fetch, which its closing waits for.
            const auto closable = std::stable_partition(letGo.begin(), letGo.end(), [which](const auto& earlier) {
                return which == LetGo::unheld && earlier.use_count() > 1;
            });
            std::move(closable, letGo.end(), std::back_inserter(pools));
            letGo.erase(closable, letGo.end());
        }
        for (auto next = pools.begin(); next != pools.end(); ++next) {
            try {
                // Only work still running is interrupted: a connection's closing checkpoint
                // would stop at the flag too, leaving the log behind.
                if (which == LetGo::all)
                    (*next)->interrupt();
                (*next)->close();
            } catch (...) {
                std::lock_guard guard(lock);
                std::move(next, pools.end(), std::back_inserter(letGo));
                throw;
            }
        }
    }

    void stopIndexing()
    {
        indexer.stop();
        postIndexer.stop();
    }
};

ChatStore::ChatStore(QString path) : d(std::make_unique<Private>())
{
    d->path = std::move(path);
}

ChatStore::~ChatStore() { retire(d->exchange(nullptr)); }

const QString& ChatStore::path() const { return d->path; }

std::shared_ptr<DatabasePool> ChatStore::withPool() const { return withPoolAndOpening().first; }

std::pair<std::shared_ptr<DatabasePool>, quint64> ChatStore::withPoolAndOpening() const
{
    std::pair<std::shared_ptr<DatabasePool>, quint64> held;
    {
        std::lock_guard guard(d->lock);
        held = {d->pool, d->openings};
    }
    if (!held.first)
        throw StoreError::locked();
    return held;
}

void ChatStore::open(const QString& keyHex)
{
    d->letGoOf(nullptr);

    const std::optional<DatabaseKey> key = DatabaseKey::fromHex(keyHex);
    if (!key)
        throw StoreError::wrongKey();

    if (QFile::exists(d->path) && isPlaintextDatabase(d->path))
        migratePlaintextToEncrypted(d->path, keyHex);

    DatabasePool::Configuration configuration;
    configuration.prepare = [key = *key](Connection& connection) {
        key.apply(connection);
        connection.execute("PRAGMA foreign_keys = ON");
    };
    std::shared_ptr<DatabasePool> pool;
    try {
        pool = DatabasePool::open(d->path, std::move(configuration));
        // Reading the schema succeeds only when the key decrypts the file.
        pool->read([](Connection& db) { db.execute("SELECT count(*) FROM sqlite_master"); });
    } catch (const DatabaseError&) {
        throw StoreError::wrongKey();
    }
    migrator().migrate(*pool);
    d->letGoOf(pool);
    ++m_peerKeysGeneration;
    d->indexer.start(pool);
    d->postIndexer.start(std::move(pool));
}

void ChatStore::close() { d->letGoOf(nullptr); }

void ChatStore::closeConnections()
{
    std::shared_ptr<DatabasePool> pool = d->exchange(nullptr);
    // Pools let go of earlier (a sign-out closes the store while a background read still runs)
    // are closed too, so the files can be removed once this returns.
    d->closeLetGo(Private::LetGo::all);
    if (!pool)
        return;
    pool->interrupt();
    try {
        pool->close();
    } catch (...) {
        std::lock_guard guard(d->lock);
        if (!d->pool)
            d->pool = pool;
        throw;
    }
}

bool ChatStore::isShortTextSearchIndexed() const
{
    return read([](Connection& db) { return shortTextIndex::isComplete(db); });
}

void ChatStore::waitForShortTextIndexing() { d->indexer.waitUntilCaughtUp(); }

void ChatStore::waitForMomentPostIndexing() { d->postIndexer.waitUntilCaughtUp(); }

bool ChatStore::isOpen() const
{
    std::lock_guard guard(d->lock);
    return d->pool != nullptr;
}

bool ChatStore::databaseFileExists() const { return QFile::exists(d->path); }

void ChatStore::deleteDatabaseFiles()
{
    // Every connection closed first: one closing later would delete the log of a new database here.
    closeConnections();
    for (const QString& file : {d->path, d->path + QStringLiteral("-wal"), d->path + QStringLiteral("-shm")}) {
        if (!QFile::exists(file))
            continue;
        if (::unlink(QFile::encodeName(file).constData()) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot remove " + file.toStdString());
    }
}

std::unique_ptr<ChatStore> ChatStore::makeTemporary()
{
    const QString folder = QDir::temp().filePath(QStringLiteral("tessarin-test-")
                                                 + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(folder))
        throw std::system_error(errno, std::generic_category(), "cannot create " + folder.toStdString());
    auto store = std::make_unique<ChatStore>(QDir(folder).filePath(QStringLiteral("chat.db")));
    QByteArray material = bytes::secureRandom(32);
    const QString key = LocalDatabaseKey::sqlcipherKeyHex(material);
    explicit_bzero(material.data(), size_t(material.size()));
    store->open(key);
    return store;
}

ChatStore::ReferencedFiles ChatStore::referencedFiles() const
{
    return read([](Connection& db) {
        ReferencedFiles files;
        const auto text = [](const Statement& s) { return s.get<QString>(0); };
        for (const QString& path :
             db.fetchAll("SELECT localPath FROM attachment WHERE localPath IS NOT NULL\n"
                         "UNION SELECT thumbPath FROM attachment WHERE thumbPath IS NOT NULL\n"
                         "UNION SELECT localPath FROM favorite WHERE localPath IS NOT NULL\n"
                         "UNION SELECT localPath FROM momentAttachment WHERE localPath IS NOT NULL",
                         text))
            files.paths.insert(path);
        for (const QString& blob : db.fetchAll("SELECT LOWER(HEX(blobID)) FROM attachment\n"
                                               "UNION SELECT LOWER(HEX(blobID)) FROM favorite WHERE blobID IS NOT NULL\n"
                                               "UNION SELECT LOWER(HEX(blobID)) FROM momentAttachment",
                                               text))
            files.blobIDs.insert(blob);
        return files;
    });
}

void ChatStore::saveAccount(const AccountRecord& account)
{
    write([&](Connection& db) { saveRecord(db, account); });
}

std::optional<AccountRecord> ChatStore::loadAccount() const
{
    return read([](Connection& db) { return fetchRecordByKey<AccountRecord>(db, qint64(1)); });
}

void ChatStore::clearChatData()
{
    write([](Connection& db) {
        for (const char* table : {"controlOutbox", "attachmentViewSeen", "attachmentViewing", "outbox", "attachment",
                                  "message", "groupOp", "groupMember", "conversation", "peerDevice", "contact",
                                  "account"})
            db.execute(std::string("DELETE FROM ") + table);
    });
    ++m_peerKeysGeneration;
}

ChatStore::Counts ChatStore::counts() const
{
    return read([](Connection& db) {
        const auto count = [&db](const char* sql) { return db.fetchValue<qint64>(sql).value_or(0); };
        Counts totals;
        totals.conversations = count("SELECT count(*) FROM conversation");
        totals.messages = count("SELECT count(*) FROM message");
        totals.contacts = count("SELECT count(*) FROM contact");
        totals.pendingOutbox = count("SELECT count(*) FROM outbox");
        totals.totalUnread = count("SELECT COALESCE(SUM(unreadCount), 0) FROM conversation");
        return totals;
    });
}

} // namespace tessarin
