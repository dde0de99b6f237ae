// The local state of account-sync items and the pull cursor. The rules that decide which side
// wins live here: a local change raises the revision, a push cleans only the revision it
// pushed, a pulled item replaces only a lower revision, and the cursor never goes back.
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/ChatStore/SyncItemError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace tessarin {

namespace {
// The domain is stored as an integer and is the first part of the item's key.
qint64 raw(Proto::SyncDomain domain) { return static_cast<qint64>(domain); }

std::optional<SyncItemState> fetchItem(Connection& connection, Proto::SyncDomain domain, const SyncItemID& itemID)
{
    return fetchRecordByKey<SyncItemState>(connection, raw(domain), itemID);
}

// Only an object or an array parses; anything else fails the staging.
QJsonDocument parsePayload(const QByteArray& payload)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError)
        throw SyncItemError(SyncItemError::Kind::invalidPayload, error.errorString());
    return document;
}

// Keys only in the stored object stay; keys of the new object win. Keys come out sorted.
QByteArray mergedContactPayload(const QByteArray& stored, const QByteArray& incoming)
{
    // Both sides are parsed before their types are looked at, so a stored payload that does not
    // parse also fails the staging.
    const QJsonDocument old = parsePayload(stored);
    const QJsonDocument update = parsePayload(incoming);
    // Arrays have no keys to merge, so the incoming payload then replaces the stored one
    // unchanged.
    if (!old.isObject() || !update.isObject())
        return incoming;
    // The merge covers the top level only: {"a":1,"b":2} updated with {"b":3} gives {"a":1,"b":3},
    // while a nested object is replaced whole.
    QJsonObject merged = old.object();
    const QJsonObject changes = update.object();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        merged.insert(it.key(), it.value());
    return QJsonDocument(merged).toJson(QJsonDocument::Compact);
}

// Only an object whose "deleted" is the JSON value true counts; 1 or "true" does not. For an
// array, object() yields an empty object, so the lookup before the type check does no harm.
bool marksDeleted(const QByteArray& payload)
{
    const QJsonDocument document = parsePayload(payload);
    const QJsonValue deleted = document.object().value(QLatin1String("deleted"));
    return document.isObject() && deleted.isBool() && deleted.toBool();
}

// A column name cannot be bound as a parameter, so `flag` goes straight into the SQL. It must be a
// fixed column name from the code, as both callers here pass. Rows with the oldest updatedAt come
// first, so a limit does not keep them waiting behind newer ones.
std::vector<SyncItemState> flaggedItems(Connection& connection, const char* flag, int limit)
{
    return fetchRecords<SyncItemState>(connection, std::string(flag) + " = 1 ORDER BY updatedAt LIMIT ?", rowLimit(limit));
}
} // namespace

std::optional<SyncItemState> ChatStore::syncItemState(Proto::SyncDomain domain, const SyncItemID& itemID) const
{
    return read([&](Connection& connection) { return fetchItem(connection, domain, itemID); });
}

std::unique_ptr<ValueObservation<std::optional<SyncItemState>>>
ChatStore::observeSyncItemState(Proto::SyncDomain domain, const SyncItemID& itemID) const
{
    return observe<std::optional<SyncItemState>>(
        {"syncItemState"}, [domain, itemID](Connection& connection) { return fetchItem(connection, domain, itemID); });
}

// Records a local change to be pushed: the item gets the next revision, is marked dirty and loses
// its deferred flag. A first change gets revision 1, and one on top of revision 4 gets 5. The
// returned state carries the revision that markSyncItemPushed must later be given.
SyncItemState ChatStore::stageSyncChange(Proto::SyncDomain domain, const SyncItemID& itemID, const QByteArray& payload,
                                         qint64 updatedAt)
{
    return write([&](Connection& connection) {
        const std::optional<SyncItemState> existing = fetchItem(connection, domain, itemID);
        QByteArray stored = payload;
        // Only contacts are merged with what is stored. In every other domain the new payload
        // replaces the old one, so it must be complete.
        if (domain == Proto::SyncDomain::contact && existing && existing->payload)
            stored = mergedContactPayload(*existing->payload, payload);
        // Adding 1 to the largest qint64 would be undefined behaviour, so this check has to come
        // before the new state is built.
        if (existing && existing->rev == std::numeric_limits<qint64>::max())
            throw SyncItemError(SyncItemError::Kind::revisionExhausted, QStringLiteral("revision at its maximum"));

        // The fields are set by position: `true` is the dirty flag and the last `false` is the
        // deferred flag.
        const SyncItemState state{raw(domain), itemID, existing ? existing->rev + 1 : 1, true, stored, updatedAt, false};
        saveRecord(connection, state);
        // A favorite staged as deleted is also removed from the local favorites, within the same
        // write as its sync state.
        if (domain == Proto::SyncDomain::favorite && marksDeleted(stored))
            removeFavoriteForSync(connection, itemID);
        return state;
    });
}

// Marks an item clean after its push. If revision 5 was pushed and an edit has since made it 6,
// the call for 5 changes nothing and 6 is still pushed later.
void ChatStore::markSyncItemPushed(Proto::SyncDomain domain, const SyncItemID& itemID, qint64 rev, qint64 updatedAt)
{
    write([&](Connection& connection) {
        std::optional<SyncItemState> item = fetchItem(connection, domain, itemID);
        // A revision that moved on was edited while the push was under way: it stays dirty.
        if (!item || item->rev != rev)
            return;
        item->dirty = false;
        item->updatedAt = updatedAt;
        saveRecord(connection, *item);
    });
}

bool ChatStore::applyRemoteSyncItem(Proto::SyncDomain domain, const SyncItemID& itemID, qint64 rev,
                                    const std::optional<QByteArray>& payload, qint64 updatedAt, bool deferred)
{
    // Runs as a batch of one. The batch returns one result per item, so front() always has a value
    // to read.
    return applyRemoteSyncItems({SyncItemState{raw(domain), itemID, rev, false, payload, updatedAt, deferred}}).front();
}

// Stores pulled items in one write; each result tells whether the item at the same position was
// stored. On equal revisions the stored row wins, even against a different payload. A higher
// pulled revision replaces the row even if it is dirty.
std::vector<bool> ChatStore::applyRemoteSyncItems(const std::vector<SyncItemState>& items)
{
    if (items.empty())
        return {};
    return write([&](Connection& connection) {
        std::vector<bool> stored;
        stored.reserve(items.size());
        for (const SyncItemState& item : items) {
            // The lookup happens inside the loop, so it sees what earlier items of the batch
            // saved. If one item comes at revision 3 and then at 2, the second is refused.
            const std::optional<SyncItemState> existing =
                fetchItem(connection, static_cast<Proto::SyncDomain>(item.domain), item.itemID);
            stored.push_back(!existing || existing->rev < item.rev);
            if (stored.back()) {
                SyncItemState clean = item;
                // A pulled state has nothing to push, so the dirty flag of the input is ignored.
                clean.dirty = false;
                saveRecord(connection, clean);
            }
        }
        return stored;
    });
}

std::vector<SyncItemID> ChatStore::syncItemIDs(Proto::SyncDomain domain) const
{
    return read([&](Connection& connection) {
        return connection.fetchAll(
            "SELECT itemID FROM syncItemState WHERE domain = ?", [](const Statement& s) { return s.get<SyncItemID>(0); },
            raw(domain));
    });
}

std::vector<SyncItemState> ChatStore::dirtySyncItems(int limit) const
{
    return read([&](Connection& connection) { return flaggedItems(connection, "dirty", limit); });
}

std::vector<SyncItemState> ChatStore::deferredSyncItems(int limit) const
{
    return read([&](Connection& connection) { return flaggedItems(connection, "deferred", limit); });
}

void ChatStore::setSyncItemDeferred(bool deferred, Proto::SyncDomain domain, const SyncItemID& itemID)
{
    setSyncItemsDeferred(deferred, {{domain, itemID}});
}

void ChatStore::setSyncItemsDeferred(bool deferred, const std::vector<std::pair<Proto::SyncDomain, SyncItemID>>& items)
{
    if (items.empty())
        return;
    write([&](Connection& connection) {
        for (const auto& [domain, itemID] : items) {
            std::optional<SyncItemState> item = fetchItem(connection, domain, itemID);
            // Unknown items and those already in the wanted state are skipped, which saves
            // needless writes. The revision and the dirty flag stay as they are.
            if (!item || item->deferred == deferred)
                continue;
            item->deferred = deferred;
            saveRecord(connection, *item);
        }
    });
}

qint64 ChatStore::syncCursor() const
{
    return read([](Connection& connection) {
        // The cursor is a single row with id 1. Until the first advance there is none, and 0 is
        // returned.
        return connection.fetchValue<qint64>("SELECT since FROM syncCursor WHERE id = 1").value_or(0);
    });
}

void ChatStore::advanceSyncCursor(qint64 since)
{
    write([&](Connection& connection) {
        // The first call inserts the value; later ones keep the larger, so advancing from 40 to 30
        // leaves 40.
        connection.execute("INSERT INTO syncCursor(id, since) VALUES(1, ?) "
                           "ON CONFLICT(id) DO UPDATE SET since = MAX(since, excluded.since)",
                           since);
    });
}

} // namespace tessarin
