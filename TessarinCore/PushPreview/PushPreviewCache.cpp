/*
 * Keeps account, sender and group records as JSON blobs in one SQLite key-value table, and the
 * requests seen per message in a second table. Writers check and encode their records first, then
 * take the lock and change the tables in one transaction, so a bad record or a failed statement
 * leaves the stored data as it was. The stored account governs the rest: a snapshot or account for
 * another user or device clears the seen log, and sender or group lists are accepted only for the
 * very account stored. Private helpers expect the caller to hold the lock already.
 */
#include "TessarinCore/PushPreview/PushPreviewCache.h"

#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/PushPreview/PushJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <sqlite3.h>

#include <stdexcept>

namespace tessarin {

namespace {
constexpr auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The execute bit is what lets the owner enter the folder.
constexpr auto privateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

const QString accountKey = QStringLiteral("account");

// The prefixes of this key and the group key are what the LIKE patterns in replaceSenders and
// replaceGroups match, so they must change together.
QString senderKey(const DeviceID& device) { return QStringLiteral("sender:") + device.hex(); }
// Group keys are always lower case, so a key written from a conversation id text in either
// case is found again when read through the id.
QString groupKey(const QString& conversationHex) { return QStringLiteral("group:") + conversationHex.toLower(); }

QByteArray encode(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Serves user, device and conversation ids alike. Only a ProtoError means "not an id"; other
// exceptions pass through.
bool isIdentifierText(const QString& text)
{
    try {
        UserID::fromHex(text);
        return true;
    } catch (const ProtoError&) {
        return false;
    }
}

// A prepared statement finalised on every path.
class Statement {
public:
    Statement(sqlite3* database, const char* sql)
    {
        const int result = sqlite3_prepare_v2(database, sql, -1, &m_statement, nullptr);
        // SQLite reports success with a null statement for SQL that holds no command, so both are
        // tested. After a throw here the destructor does not run, but a failed prepare leaves
        // nothing to finalise.
        if (result != SQLITE_OK || !m_statement)
            throw PushPreviewCache::CacheError::database(result);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bindText(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because utf8 ends
        // with this function. Parameter indexes start at 1, column indexes at 0.
        check(sqlite3_bind_text(m_statement, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
    }
    void bindBlob(int index, const QByteArray& bytes)
    {
        check(sqlite3_bind_blob(m_statement, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
    }
    void bindInt64(int index, qint64 value) { check(sqlite3_bind_int64(m_statement, index, value)); }
    // True for a row, false when done.
    bool step()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        // A lock still held by another connection after the busy timeout also ends up here, with
        // its SQLite code.
        throw PushPreviewCache::CacheError::database(result);
    }
    qint64 bytes(int column) const { return sqlite3_column_bytes(m_statement, column); }
    QByteArray blob(int column) const
    {
        // The pointer belongs to SQLite and ends with the next step or the finalise, so the bytes
        // are copied into the result.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
        return QByteArray(data, sqlite3_column_bytes(m_statement, column));
    }
    QString text(int column) const
    {
        // Asking for the text first makes the byte count below that of the UTF-8 form.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
    }

private:
    static void check(int result)
    {
        if (result != SQLITE_OK)
            throw PushPreviewCache::CacheError::database(result);
    }
    sqlite3_stmt* m_statement = nullptr;
};
} // namespace

// The order matters: folder, private file, SQLite handle, tables. As the destructor does not run
// when a constructor throws, each failure after the open closes the handle itself.
PushPreviewCache::PushPreviewCache(const QString& filePath, SenderVerifier verifier)
    : m_verifier(verifier ? std::move(verifier) : SenderVerifier(verifyDeviceCertificate))
{
    const QFileInfo file(filePath);
    const QString folder = file.absolutePath();
    // A folder that was there before (a shared one) keeps its mode; only ours is made private.
    const bool folderExisted = QFileInfo(folder).isDir();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the push-preview cache folder");
    if (!folderExisted && !QFile::setPermissions(folder, privateFolder))
        throw std::runtime_error("cannot make the push-preview cache folder private");
    // Create the file private before SQLite opens it; its journal files take the same mode.
    if (!file.exists()) {
        QFile create(filePath);
        if (!create.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot create the push-preview cache file");
    }
    // Applied to an existing file as well, so every opening sets the mode again.
    if (!QFile::setPermissions(filePath, privateFile))
        throw std::runtime_error("cannot make the push-preview cache file private");

    const QByteArray path = QFile::encodeName(file.absoluteFilePath());
    const int opened = sqlite3_open_v2(path.constData(), &m_database,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        // SQLite may hand out a handle even when opening fails, and that handle still has to be
        // closed.
        if (m_database)
            sqlite3_close(m_database);
        m_database = nullptr;
        throw CacheError::database(opened);
    }
    // Waits up to 200 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(m_database, 200);
    // WAL lets readers go on while another connection writes. The negative cache size is in KiB,
    // so the page cache is held to about 64 KiB. IF NOT EXISTS keeps the data of an earlier run.
    const int created = sqlite3_exec(m_database,
                                     "PRAGMA journal_mode=WAL; PRAGMA cache_size=-64; "
                                     "CREATE TABLE IF NOT EXISTS cache(key TEXT PRIMARY KEY, value BLOB NOT NULL); "
                                     "CREATE TABLE IF NOT EXISTS seen(message TEXT PRIMARY KEY, request TEXT NOT "
                                     "NULL, time INTEGER NOT NULL);",
                                     nullptr, nullptr, nullptr);
    if (created != SQLITE_OK) {
        sqlite3_close(m_database);
        m_database = nullptr;
        throw CacheError::database(created);
    }
}

std::optional<DeviceID> PushPreviewCache::verifyDeviceCertificate(const PushCacheSender& sender)
{
    const DeviceCert certificate = DeviceCert::parse(sender.certificate);
    const crypto::Ed25519PublicKey identityKey = crypto::Ed25519PublicKey::fromRaw(sender.signingKey);
    if (!certificate.verify(identityKey))
        return std::nullopt;
    // The id comes from the verified certificate, and senderEntries builds the storage key from
    // it.
    return certificate.deviceID;
}

PushPreviewCache::~PushPreviewCache()
{
    sqlite3_close(m_database);
}

void PushPreviewCache::execute(const char* sql)
{
    const int result = sqlite3_exec(m_database, sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw CacheError::database(result);
}

// Runs the body between BEGIN and COMMIT and rolls back on any exception, including one from
// COMMIT itself. A body that returns early, even with false or nothing, still commits. SQLite does
// not nest BEGIN, so a body must not call transaction() again.
template <typename Body>
auto PushPreviewCache::transaction(Body body) -> decltype(body())
{
    // IMMEDIATE takes the write lock up front, so what the body reads cannot be changed by another
    // connection before it writes. It stands outside the try because a failed BEGIN leaves nothing
    // to roll back.
    execute("BEGIN IMMEDIATE;");
    try {
        // A void result cannot be held in a variable until after the COMMIT, hence the two
        // branches.
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            execute("COMMIT;");
        } else {
            auto result = body();
            execute("COMMIT;");
            return result;
        }
    } catch (...) {
        // Called directly rather than through execute(), so a failing rollback cannot replace the
        // exception being passed on.
        sqlite3_exec(m_database, "ROLLBACK;", nullptr, nullptr, nullptr);
        throw;
    }
}

// Absence gives nothing, while an empty or oversized record throws: 131072 bytes are still read,
// 131073 are not.
std::optional<QByteArray> PushPreviewCache::readValue(const QString& key)
{
    Statement statement(m_database, "SELECT value FROM cache WHERE key = ?");
    statement.bindText(1, key);
    if (!statement.step())
        return std::nullopt;
    // Checked before it is copied: a planted huge value is never read into memory.
    const qint64 size = statement.bytes(0);
    if (size == 0 || size > maxRecordSize)
        throw CacheError::invalidRecord();
    return statement.blob(0);
}

void PushPreviewCache::writeValue(const QString& key, const QByteArray& value)
{
    // OR REPLACE means that of two entries with the same key in one list the later one stays.
    Statement statement(m_database, "INSERT OR REPLACE INTO cache(key, value) VALUES(?, ?)");
    statement.bindText(1, key);
    statement.bindBlob(2, value);
    statement.step();
}

std::optional<PushCacheAccount> PushPreviewCache::readAccount()
{
    const auto value = readValue(accountKey);
    if (!value)
        return std::nullopt;
    PushCacheAccount account = PushCacheAccount::fromJson(pushjson::parseObject(*value));
    if (!isIdentifierText(account.userID) || !isIdentifierText(account.deviceID))
        throw CacheError::invalidRecord();
    return account;
}

// Runs before the lock is taken, so certificate checks do not hold up other threads. One sender
// that fails rejects the whole list, and exceptions from the verifier pass through unchanged.
QList<PushPreviewCache::Entry> PushPreviewCache::senderEntries(const QList<PushCacheSender>& senders) const
{
    QList<Entry> entries;
    entries.reserve(senders.size());
    for (const PushCacheSender& sender : senders) {
        const std::optional<DeviceID> device = m_verifier(sender);
        if (sender.agreementKey.size() != 32 || !device)
            throw CacheError::invalidRecord();
        entries.append({senderKey(*device), encode(sender.toJson())});
    }
    return entries;
}

QList<PushPreviewCache::Entry> PushPreviewCache::groupEntries(const QList<PushCacheGroup>& groups)
{
    QList<Entry> entries;
    entries.reserve(groups.size());
    for (const PushCacheGroup& group : groups) {
        // The member count is tested before the loop so that an overlong list is refused without
        // parsing its ids.
        if (!isIdentifierText(group.conversationID) || group.members.size() > maxMembers)
            throw CacheError::invalidRecord();
        for (const QString& member : group.members) {
            if (!isIdentifierText(member))
                throw CacheError::invalidRecord();
        }
        QByteArray value = encode(group.toJson());
        if (value.size() > maxRecordSize)
            throw CacheError::invalidRecord();
        entries.append({groupKey(group.conversationID), std::move(value)});
    }
    return entries;
}

// Replaces the whole cache table, groups included, so groups have to be stored again with
// replaceGroups afterwards.
void PushPreviewCache::storeSnapshot(const PushCacheAccount& account, const QList<PushCacheSender>& senders)
{
    if (senders.size() > maxEntries)
        throw CacheError::invalidRecord();
    const QByteArray accountValue = encode(account.toJson());
    if (accountValue.size() > maxRecordSize)
        throw CacheError::invalidRecord();
    const QList<Entry> entries = senderEntries(senders);

    std::lock_guard guard(m_lock);
    transaction([&] {
        const auto stored = readValue(accountKey);
        const auto storedAccount =
            stored ? std::optional(PushCacheAccount::fromJson(pushjson::parseObject(*stored))) : std::nullopt;
        // The seen log outlives a snapshot for the same user and device, even if other account
        // fields changed; a new device starts with an empty log.
        if (!storedAccount || storedAccount->userID != account.userID || storedAccount->deviceID != account.deviceID)
            execute("DELETE FROM seen;");
        execute("DELETE FROM cache;");
        writeValue(accountKey, accountValue);
        for (const Entry& entry : entries)
            writeValue(entry.first, entry.second);
    });
}

// For the same user and device only the account record is rewritten, and senders, groups and the
// seen log stay. For a different one everything is cleared in the same transaction, so the new
// account is never stored beside the old one's records.
void PushPreviewCache::updateAccount(const PushCacheAccount& account)
{
    const QByteArray accountValue = encode(account.toJson());
    if (accountValue.size() > maxRecordSize)
        throw CacheError::invalidRecord();

    std::lock_guard guard(m_lock);
    transaction([&] {
        const auto stored = readValue(accountKey);
        bool sameDevice = false;
        if (stored) {
            const PushCacheAccount storedAccount = PushCacheAccount::fromJson(pushjson::parseObject(*stored));
            sameDevice = storedAccount.userID == account.userID && storedAccount.deviceID == account.deviceID;
        }
        if (!sameDevice)
            execute("DELETE FROM cache; DELETE FROM seen;");
        writeValue(accountKey, accountValue);
    });
}

bool PushPreviewCache::replaceEntries(const QList<Entry>& entries, const PushCacheAccount& account,
                                      const char* deleteStatement)
{
    std::lock_guard guard(m_lock);
    return transaction([&] {
        const auto stored = readValue(accountKey);
        // Compares the whole account, not just its ids: lists prepared for an account whose
        // preview policy has since changed are turned down. The check and the writes share a
        // transaction, so the account cannot change between them.
        if (!stored || PushCacheAccount::fromJson(pushjson::parseObject(*stored)) != account)
            return false;
        // With an empty list this is the only change, and it removes all records of that kind.
        execute(deleteStatement);
        for (const Entry& entry : entries)
            writeValue(entry.first, entry.second);
        return true;
    });
}

bool PushPreviewCache::replaceSenders(const QList<PushCacheSender>& senders, const PushCacheAccount& account)
{
    // 10000 senders pass and 10001 throw, before any certificate is checked.
    if (senders.size() > maxEntries)
        throw CacheError::invalidRecord();
    return replaceEntries(senderEntries(senders), account, "DELETE FROM cache WHERE key LIKE 'sender:%';");
}

bool PushPreviewCache::replaceGroups(const QList<PushCacheGroup>& groups, const PushCacheAccount& account)
{
    if (groups.size() > maxEntries)
        throw CacheError::invalidRecord();
    return replaceEntries(groupEntries(groups), account, "DELETE FROM cache WHERE key LIKE 'group:%';");
}

std::optional<PushCacheAccount> PushPreviewCache::loadAccount()
{
    std::lock_guard guard(m_lock);
    return readAccount();
}

std::optional<PushCacheSender> PushPreviewCache::sender(const DeviceID& device)
{
    std::lock_guard guard(m_lock);
    const auto value = readValue(senderKey(device));
    if (!value)
        return std::nullopt;
    return PushCacheSender::fromJson(pushjson::parseObject(*value));
}

std::optional<PushCacheGroup> PushPreviewCache::group(const ConversationID& conversation)
{
    std::lock_guard guard(m_lock);
    const auto value = readValue(groupKey(conversation.hex()));
    if (!value)
        return std::nullopt;
    return PushCacheGroup::fromJson(pushjson::parseObject(*value));
}

// Reads both records in one transaction so that they belong to the same state of the file. It uses
// readAccount, not loadAccount, because m_lock is not recursive and locking it again would
// deadlock.
std::optional<std::pair<PushCacheAccount, PushCacheSender>> PushPreviewCache::loadContext(const DeviceID& senderDevice)
{
    std::lock_guard guard(m_lock);
    return transaction([&]() -> std::optional<std::pair<PushCacheAccount, PushCacheSender>> {
        // Tests only presence; the account is decoded once the sender is known to exist. The
        // transaction keeps the record in place, so the later dereference has a value.
        if (!readValue(accountKey))
            return std::nullopt;
        const auto senderValue = readValue(senderKey(senderDevice));
        if (!senderValue)
            return std::nullopt;
        const auto account = readAccount();
        return std::pair{*account, PushCacheSender::fromJson(pushjson::parseObject(*senderValue))};
    });
}

void PushPreviewCache::removeAll()
{
    std::lock_guard guard(m_lock);
    transaction([&] { execute("DELETE FROM cache; DELETE FROM seen;"); });
}

// Reading the earlier request and storing the new one is a single transaction, so two callers with
// the same message cannot both be told it is new. Calls with requests A, B and C for one message
// return nothing, A and B.
std::optional<QString> PushPreviewCache::markSeen(const MessageID& message, const QString& request,
                                                  const QDateTime& at)
{
    // The limit counts UTF-8 bytes, not characters: 341 three-byte characters make 1023 and pass,
    // 342 make 1026 and throw.
    if (request.toUtf8().size() > maxRequestSize)
        throw CacheError::invalidRecord();

    std::lock_guard guard(m_lock);
    return transaction([&]() -> std::optional<QString> {
        std::optional<QString> earlier;
        {
            // The block finalises the SELECT, which is stepped only once, before the row is
            // replaced.
            Statement select(m_database, "SELECT request FROM seen WHERE message = ?");
            select.bindText(1, message.hex());
            if (select.step())
                earlier = select.text(0);
        }
        {
            // Replacing deletes the old row and inserts a new one with the highest rowid, so a
            // message seen again counts as the newest.
            Statement insert(m_database, "INSERT OR REPLACE INTO seen(message, request, time) VALUES(?, ?, ?)");
            insert.bindText(1, message.hex());
            insert.bindText(2, request);
            insert.bindInt64(3, at.toMSecsSinceEpoch());
            insert.step();
        }
        // Age is judged by rowid, not by the time column, so a clock set back does not affect
        // which rows go. After the 1001st different message the one recorded longest ago is
        // dropped.
        execute("DELETE FROM seen WHERE message NOT IN (SELECT message FROM seen ORDER BY rowid DESC LIMIT 1000);");
        return earlier;
    });
}

} // namespace tessarin
